#pragma once
// The read-only overview of the user's set-up sent beside the findings: PC,
// OBS, cameras, encoders and recording settings as label/value rows.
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

struct Encoder {
  std::string Name, Codec, Chip, Bitrate, Aufloesung, Preset;
  bool Teuer = false;
  std::string Extras;
  bool GPU = false;
  bool Twitch = false;
  std::map<std::string, std::string> roh;
};

struct SetupDaten {
  std::vector<Zeile> PC, OBS, Kameras;
  std::vector<analyse::Encoder> Encoder;
  std::vector<Zeile> Aufnahme;
};

std::vector<Encoder> leseEncoder(std::string_view log);

Json zuJson(const SetupDaten& s);
Json zuJson(const Encoder& e);

}  // namespace quorva::analyse
