// Unpacking and restoring backups. An archive may come from anywhere (the
// view route unpacks zips the user hands in), so no entry may write outside
// the target, pass through a symbolic link or exhaust the disk.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "basis/sprache.h"
#include "basis/pfad.h"
#include "obs/daten.h"
#include "obs/zip_text.h"
#include "obs/sicherung.h"
#include "plattform/dateien.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {

struct ZipZu {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EintragZu {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The entry's name as parts below the target; empty when it would leave the
// target or land on it. "\\" counts as a separator as well, so an archive
// made on Windows cannot climb out through it either.
std::vector<std::string> teile(std::string_view name) {
  std::vector<std::string> aus;
  std::string teil;
  auto fertig = [&]() -> bool {
    if (teil.empty() || teil == ".") {
    } else if (teil == "..") {
      if (aus.empty()) return false;
      aus.pop_back();
    } else {
      if constexpr (fs::path::preferred_separator == '\\') {
        if (teil.find(':') != std::string::npos) return false;  // a drive or stream name
      }
      aus.push_back(teil);
    }
    teil.clear();
    return true;
  };
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!fertig()) return {};
    } else {
      teil += c;
    }
  }
  if (!fertig()) return {};
  return aus;
}

// Creates the folders below the target one by one. False when one of them is
// a symbolic link (the entry is then skipped); an error when one cannot be made.
Ergebnis<bool> ordnerAnlegen(const fs::path& ziel, const std::vector<std::string>& t, std::size_t anzahl) {
  fs::path p = ziel;
  for (std::size_t i = 0; i < anzahl; ++i) {
    p /= zuPfad(t[i]);
    if (plattform::istVerweis(pfadText(p))) return false;
    std::error_code ec;
    if (fs::is_directory(p, ec)) continue;
    fs::create_directory(p, ec);
    if (ec) return fehler(ec.message());
  }
  return true;
}

std::string zuGross(std::string_view detail) {
  return T("ZIP wird nicht entpackt: ", "ZIP is not unpacked: ") + std::string(detail);
}

}  // namespace

Ergebnis<> pruefeEntpackGrenzen(zip_t* za, const EntpackGrenzen& g) {
  zip_int64_t anzahl = zip_get_num_entries(za, 0);
  if (anzahl < 0) return fehler(T("ZIP nicht lesbar: ", "Cannot read ZIP: ") + zip_strerror(za));
  if (static_cast<std::uint64_t>(anzahl) > g.maxEintraege)
    return fehler(zuGross(T("mehr als ", "more than ") + std::to_string(g.maxEintraege) +
                          T(" Einträge (", " entries (") + std::to_string(anzahl) + ")"));
  std::uint64_t summe = 0;
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0)
      return fehler(T("ZIP nicht lesbar: ", "Cannot read ZIP: ") + zip_strerror(za));
    summe += st.size;
    if (summe > g.maxBytes)
      return fehler(zuGross(T("entpackt größer als ", "larger than ") + std::to_string(g.maxBytes >> 30) +
                            T(" GiB", " GiB when unpacked")));
    if (st.size >= g.verhaeltnisAb && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > g.maxVerhaeltnis)
      return fehler(zuGross(T("„", "“") + std::string(st.name ? st.name : "") +
                            T("“ ist verdächtig stark gepackt (1:", "” is suspiciously highly compressed (1:") +
                            std::to_string(st.size / std::max<zip_uint64_t>(st.comp_size, 1)) + ")"));
  }
  return {};
}

Ergebnis<> Entpacke(const std::string& archiv, const std::string& zielText, const EntpackGrenzen& g) {
  int code = 0;
  std::unique_ptr<zip_t, ZipZu> za(zip_open(archiv.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!za) return fehler(T("ZIP nicht lesbar: ", "Cannot read ZIP: ") + zipFehlerText(code));
  std::error_code ec;
  fs::path ziel = fs::absolute(zuPfad(zielText), ec).lexically_normal();
  if (ec) return fehler(ec.message());
  if (!ziel.has_filename()) ziel = ziel.parent_path();

  // Everything that could make the unpacking run away is checked before
  // the first byte is written, so a refused archive changes nothing.
  if (auto r = pruefeEntpackGrenzen(za.get(), g); !r) return r;
  zip_int64_t anzahl = zip_get_num_entries(za.get(), 0);

  std::uint64_t geschrieben = 0;
  std::vector<char> puffer(1 << 16);
  for (zip_int64_t i = 0; i < anzahl; ++i) {
    auto idx = static_cast<zip_uint64_t>(i);
    const char* roh = zip_get_name(za.get(), idx, 0);
    if (!roh) continue;
    std::string name = roh;
    zip_uint8_t system = 0;
    zip_uint32_t attribute = 0;
    if (zip_file_get_external_attributes(za.get(), idx, 0, &system, &attribute) == 0 && system == ZIP_OPSYS_UNIX &&
        ((attribute >> 16) & 0170000u) == 0120000u)
      continue;  // a symbolic link is never made
    auto t = teile(name);
    if (t.empty()) continue;
    bool ordnerEintrag = name.back() == '/' || name.back() == '\\';
    if (ordnerEintrag) {
      (void)ordnerAnlegen(ziel, t, t.size());
      continue;
    }
    auto angelegt = ordnerAnlegen(ziel, t, t.size() - 1);
    if (!angelegt) return std::unexpected(angelegt.error());
    if (!*angelegt) continue;
    fs::path d = ziel;
    for (const auto& teil : t) d /= zuPfad(teil);
    std::error_code ec2;
    if (fs::is_directory(fs::symlink_status(d, ec2))) return fehler(pfadText(d) + ": " + std::make_error_code(std::errc::is_a_directory).message());

    std::unique_ptr<zip_file_t, EintragZu> ein(zip_fopen_index(za.get(), idx, 0));
    if (!ein) return fehler(zip_strerror(za.get()));
    // Written beside the target and renamed over it: a reader sees the old or
    // the new file, and an existing link at the name is replaced, not followed.
    std::string tmp = pfadText(d) + std::string(tmpEndung);
    fs::remove(zuPfad(tmp), ec2);
    auto aus = plattform::NeueDatei::erzeuge(tmp);
    if (!aus) return fehler(aus.error().text);
    auto abbruch = [&](std::string text) {
      (void)aus->schliesse();  // Windows removes no open file
      std::error_code ec3;
      fs::remove(zuPfad(tmp), ec3);
      return fehler(std::move(text));
    };
    while (true) {
      zip_int64_t n = zip_fread(ein.get(), puffer.data(), puffer.size());
      if (n < 0) return abbruch(T("ZIP nicht lesbar: ", "Cannot read ZIP: ") + zip_file_strerror(ein.get()));
      if (n == 0) break;
      geschrieben += static_cast<std::uint64_t>(n);
      if (geschrieben > g.maxBytes)
        return abbruch(zuGross(T("entpackt größer als ", "larger than ") + std::to_string(g.maxBytes >> 30) +
                               T(" GiB", " GiB when unpacked")));
      if (auto w = aus->schreibe({puffer.data(), static_cast<std::size_t>(n)}); !w) return abbruch(w.error().text);
    }
    ein.reset();
    if (auto zu = aus->schliesse(); !zu) return abbruch(zu.error().text);
    fs::rename(zuPfad(tmp), d, ec2);
    if (ec2) return abbruch(ec2.message());
  }
  return {};
}

Wiederherstellung StelleWiederHer(const OBS& obs, std::string_view datei) {
  auto gefunden = SicherungsPfad(datei);
  if (!gefunden) return {"", std::unexpected(gefunden.error())};
  if (gefunden->extern_)
    return {"", fehler(T("Diese Sicherung liegt auf dem Desktop und kann hier nur untersucht werden. Zurückspielen geht "
                         "über die Anleitung des Skripts, das sie erstellt hat.",
                         "This backup is on the desktop and can only be checked here. To restore it, follow the "
                         "instructions of the script that created it."))};
  int code = 0;
  zip_t* probe = zip_open(gefunden->pfad.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!probe) return {"", fehler(T("Sicherung nicht lesbar: ", "Cannot read backup: ") + zipFehlerText(code))};
  zip_discard(probe);
  auto kopie = ErstelleSicherung(obs, T("Automatisch vor dem Wiederherstellen von ", "Automatically before restoring ") +
                                          std::string(datei));
  if (!kopie) return {"", std::unexpected(kopie.error())};
  // The program's own backup: the limits against zip bombs (entry count, packing ratio) would refuse
  // an ordinary OBS folder with one very repetitive file, and then no restore of that backup could ever
  // work. Paths, links and the total size stay checked.
  constexpr auto ohneGrenze = std::numeric_limits<std::uint64_t>::max();
  return {*kopie, Entpacke(gefunden->pfad, obs.Ordner, {.maxEintraege = ohneGrenze, .maxVerhaeltnis = ohneGrenze})};
}

}  // namespace quorva::obs
