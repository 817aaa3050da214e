#pragma once
// The read-only overview of the user's set-up sent beside the findings: PC,
// OBS, cameras, encoders and recording settings as label/value rows.
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "analyse/kontext.h"
#include "basis/json.h"

namespace quorva::analyse {

struct Zeile {
  std::string Name;
  std::string Wert;
};


struct SetupDaten {
  std::vector<Zeile> PC, OBS, Kameras;
  std::vector<analyse::Encoder> Encoder;
  std::vector<Zeile> Aufnahme;
};

// Encoder settings blocks, one line at a time (see the line readers in log.h).
class EncoderLeser {
 public:
  void zeile(std::string_view z);
  // A block is open: the next line may belong to it.
  bool offen() const { return offen_ != nullptr; }
  // The encoders in log order (a repeated name keeps its place, with the later values).
  std::vector<Encoder> ergebnis() &&;
  // After the last line of this reader's part of a log: takes in the encoders
  // of the part right after it, read by a reader of its own that began at a
  // line no block runs over (trennbar).
  void anhaengen(EncoderLeser&& danach);

 private:
  void schliesse();
  std::deque<Encoder> liste_;  // a deque: the entries keep their place while it grows
  Encoder* offen_ = nullptr;
  bool wiederholt_ = false;  // the open block repeats an earlier encoder's name
  // Per encoder, its entries in the order its last block set them; the open
  // block's list and how many lines it has set so far.
  std::deque<std::vector<std::map<std::string, std::string>::iterator>> reihen_;
  std::vector<std::map<std::string, std::string>::iterator>* reihe_ = nullptr;
  std::size_t stelle_ = 0;
  std::string schluessel_;
};
std::vector<Encoder> leseEncoder(std::string_view log);

Json zuJson(const SetupDaten& s);
Json zuJson(const Encoder& e);

}  // namespace quorva::analyse
