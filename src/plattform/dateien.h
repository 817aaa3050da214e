#pragma once
// File operations whose guarantees differ between systems.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/fehler.h"

namespace quorva::plattform {

// Puts the file `von` in the place of `nach` in one step: a reader sees the
// old or the new file, never a missing or half one. `nach` may exist and is
// replaced. The error is the system's text without a prefix.
Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach);

// Reads a whole file. Files other programs hold open for writing (OBS its
// log) are read all the same; a folder in the file's place is an error. The
// error is the system's text without a prefix.
Ergebnis<std::string> leseDatei(const std::string& pfad);
// The same, reading at most `hoechstens` bytes from the file's start.
Ergebnis<std::string> leseDateiAnfang(const std::string& pfad, std::size_t hoechstens);

// Creates or truncates the file (permissions 0644 where the system has them),
// writes exactly these bytes and flushes them to the disk before returning.
// Creates no folders. The error is the system's text without a prefix.
Ergebnis<> schreibeDatei(const std::string& pfad, std::string_view bytes);

struct OrdnerEintrag {
  enum class Art { Datei, Ordner, Link, Anderes };
  std::string name;  // without the folder
  Art art;           // of the entry itself: a link is not followed
};
// The entries of a folder, without "." and "..", in no particular order; for
// folders of any path length (the C runtime's folder reading on Windows stops
// at 260 characters).
Ergebnis<std::vector<OrdnerEintrag>> leseOrdner(const std::string& ordner);

// The path itself is a symbolic link or (Windows) a junction, whatever it
// points to. The standard library's symlink_status sees no link on Windows.
bool istVerweis(const std::string& pfad);

// A file made only where nothing of that name exists yet, so that two writers
// never share one name (the C runtime's fopen "x" is ignored on Windows).
// Readable by its owner only where the system has permissions. Written in
// pieces; a file that is not closed with schliesse() is closed when the object
// goes (its content then is whatever was written).
class NeueDatei {
 public:
  struct Fehlschlag {
    std::string text;       // the system's text without a prefix
    bool schonDa = false;   // something of that name exists: not an error of the folder
  };
  static std::expected<NeueDatei, Fehlschlag> erzeuge(const std::string& pfad);

  NeueDatei(NeueDatei&& o) noexcept : griff_(o.griff_) { o.griff_ = kein; }
  NeueDatei& operator=(NeueDatei&& o) noexcept;
  NeueDatei(const NeueDatei&) = delete;
  NeueDatei& operator=(const NeueDatei&) = delete;
  ~NeueDatei();

  Ergebnis<> schreibe(std::string_view bytes);
  // Closes; what was written is with the system (not necessarily on the disk yet).
  Ergebnis<> schliesse();

 private:
  static constexpr std::intptr_t kein = -1;
  explicit NeueDatei(std::intptr_t griff) : griff_(griff) {}
  std::intptr_t griff_ = kein;  // a file descriptor or a HANDLE
};

// A file held open for reading from `oeffne` until the object goes: a
// downloaded program is checked through it and started from its path while
// it is held. On Windows it is opened with read sharing only, so nobody can
// write, rename or delete it meanwhile and its folder cannot be renamed
// either. Elsewhere the system stops nobody; `dieselbe` then tells whether
// the path still names the file held. A link in the path's last place is
// refused; so is a folder.
class GehalteneDatei {
 public:
  // The error is the system's text without a prefix.
  static Ergebnis<GehalteneDatei> oeffne(const std::string& pfad);

  GehalteneDatei(GehalteneDatei&& o) noexcept : griff_(o.griff_), pfad_(std::move(o.pfad_)) { o.griff_ = kein; }
  GehalteneDatei& operator=(GehalteneDatei&& o) noexcept;
  GehalteneDatei(const GehalteneDatei&) = delete;
  GehalteneDatei& operator=(const GehalteneDatei&) = delete;
  ~GehalteneDatei();

  // SHA-256 (64 lower-case hex digits) of the whole content, read through
  // the held handle from the first byte.
  Ergebnis<std::string> sha256Hex();
  // The path still names the file held (and no link).
  bool dieselbe() const;

 private:
  static constexpr std::intptr_t kein = -1;
  GehalteneDatei(std::intptr_t griff, std::string pfad) : griff_(griff), pfad_(std::move(pfad)) {}
  std::intptr_t griff_ = kein;  // a file descriptor or a HANDLE
  std::string pfad_;
};

}  // namespace quorva::plattform
