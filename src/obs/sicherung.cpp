/*
 * Packs the OBS configuration folder into a zip file and finds the backups that exist.
 * ErstelleSicherung reserves a file name, fills the archive through libzip, closes it, then opens
 * it again and compares its entries with the number of files added. Any failure after the
 * reservation removes the file, so a returned path stands for an archive that passed this check.
 * ListeSicherungen joins the backup folder and the desktop finds, newest first, and SicherungsPfad
 * turns a file name back into a path through that list alone.
 */
#include "obs/sicherung.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "basis/pfad.h"
#include "basis/sprache.h"
#include "basis/uhr.h"
#include "obs/daten.h"
#include "obs/zip_text.h"
#include "plattform/dateien.h"
#include "plattform/ordner.h"

namespace quorva::obs {

namespace fs = std::filesystem;

namespace {

// Discarding closes an archive without writing it, so leaving ErstelleSicherung early never
// produces a half-filled zip.
struct ZipZu {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipHalter = std::unique_ptr<zip_t, ZipZu>;

// Compares the bare name exactly, including case. sammle asks this for folders at every depth,
// never for files.
bool nichtZuSichern(const std::string& name) {
  return std::find(std::begin(nichtSichern), std::end(nichtSichern), name) != std::end(nichtSichern);
}

struct Eintrag {
  fs::path pfad;
  std::string name;  // relative, "/" separated
};

// Depth first, each folder's entries in byte order of their names. Only
// regular files are taken: a link could pull a file from outside the folder
// into the archive, and a pipe or device would block or never end.
void sammle(const fs::path& ordner, const std::string& praefix, std::vector<Eintrag>& aus) {
  auto eintraege = plattform::leseOrdner(pfadText(ordner));
  if (!eintraege) return;
  std::sort(eintraege->begin(), eintraege->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  using Art = plattform::OrdnerEintrag::Art;
  for (const auto& e : *eintraege) {
    if (e.art == Art::Ordner) {
      if (nichtZuSichern(e.name)) continue;
      // The prefix grows with the depth: "basic/" and the folder "scenes" give "basic/scenes/", so
      // A.json is stored as "basic/scenes/A.json" on every platform.
      sammle(ordner / zuPfad(e.name), praefix + e.name + "/", aus);
    } else if (e.art == Art::Datei) {
      if (e.name.ends_with(tmpEndung)) continue;
      aus.push_back({ordner / zuPfad(e.name), praefix + e.name});
    }
  }
}

// A trial opening only: the stream is closed again at once, so the file can still change or become
// locked before libzip reads it.
bool lesbar(const fs::path& p) { return std::ifstream(p, std::ios::binary).is_open(); }

// Reserves the backup's name: created exclusively, so a second backup in the
// same second waits for the next second instead of replacing the first.
Ergebnis<std::string> reserviereName(const fs::path& ordner) {
  for (int versuch = 0; versuch < 5; ++versuch) {
    auto jetzt = uhr::jetzt();
    std::string pfad = pfadText(ordner / zuPfad(sicherungsName(jetzt)));
    auto datei = plattform::NeueDatei::erzeuge(pfad);
    if (datei) {
      // The empty file stays on disk to hold the name until ErstelleSicherung has libzip overwrite
      // it.
      if (auto zu = datei->schliesse(); !zu) return std::unexpected(zu.error());
      return pfad;
    }
    // Not a name clash: the folder refuses the file.
    if (!datei.error().schonDa) return fehler(datei.error().text);
    // Names differ only by whole seconds, so the wait runs just past the next full one. At 0.3 s
    // into a second it lasts 0.7 s plus five ticks of uhr::Dauer.
    auto seitSekunde = std::chrono::duration_cast<uhr::Dauer>(jetzt.time_since_epoch()) % std::chrono::seconds(1);
    uhr::schlafe(std::chrono::seconds(1) - seitSekunde + uhr::Dauer(5));
  }
  return fehler(T("Für die Sicherung ist gerade kein freier Dateiname da", "No free file name for the backup right now"));
}

// The first "%d" takes the entries found and the second the files expected, so both languages must
// keep that order: e = 3 and n = 5 give "3 of 5".
std::string unvollstaendig(long long e, long long n) {
  auto fmt = T("Sicherung unvollständig (%d von %d Dateien), es wurde nichts geändert",
               "Backup incomplete (%d of %d files), nothing was changed");
  std::string aus;
  long long werte[] = {e, n};
  int k = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 'd' && k < 2) {
      aus += std::to_string(werte[k++]);
      ++i;
    } else {
      aus += fmt[i];
    }
  }
  return aus;
}

}  // namespace

// ListeSicherungen recognises desktop copies by the start "OBS-Sicherung" and the end ".zip", so a
// changed pattern must be changed there too.
std::string sicherungsName(std::chrono::system_clock::time_point zeit) {
  return ortsZeit(zeit, "OBS-Sicherung-%Y-%m-%d_%H-%M-%S.zip");
}

Ergebnis<std::string> ErstelleSicherung(const OBS& obs, std::string_view grund) {
  fs::path ordner = zuPfad(sicherungsOrdner());
  std::error_code ec;
  fs::create_directories(ordner, ec);
  if (ec) return fehler(ec.message());
  auto reserviert = reserviereName(ordner);
  if (!reserviert) return reserviert;
  const std::string pfad = *reserviert;
  int code = 0;
  // The reserved file already exists; ZIP_TRUNCATE makes libzip start with an empty archive
  // whatever that file holds.
  ZipHalter za(zip_open(pfad.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  // The archive is let go before its file is removed: Windows removes no file
  // that is still open, and a broken backup must not stay behind.
  auto weg = [&] {
    za.reset();
    std::error_code ec2;
    fs::remove(zuPfad(pfad), ec2);
  };
  if (!za) {
    weg();
    return fehler(zipFehlerText(code));
  }
  // A zip stores the length of its comment in 16 bits. A longer reason is left out whole, not cut,
  // and the backup goes on without it.
  if (grund.size() <= 65535 && !grund.empty())
    zip_set_archive_comment(za.get(), grund.data(), static_cast<zip_uint16_t>(grund.size()));

  std::vector<Eintrag> dateien;
  sammle(zuPfad(obs.Ordner), "", dateien);
  long long n = 0;
  for (const auto& d : dateien) {
    // A file another program holds locked is left out and not counted.
    if (!lesbar(d.pfad)) continue;
    std::error_code ec2;
    auto st = fs::status(d.pfad, ec2);
    auto zeit = aenderungsZeit(pfadText(d.pfad));
    zip_error_t fe;
    zip_error_init(&fe);
    // Start 0 and length -1 mean the whole file. Its contents are read only when zip_close runs,
    // so the file must still be there then.
    zip_source_t* quelle = zip_source_file_create(pfadText(d.pfad).c_str(), 0, -1, &fe);
    if (!quelle) {
      std::string text = zip_error_strerror(&fe);
      zip_error_fini(&fe);
      weg();
      return fehler(text);
    }
    zip_error_fini(&fe);
    zip_int64_t idx = zip_file_add(za.get(), d.name.c_str(), quelle, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      // libzip takes over the source only when adding succeeds; after a failure it still belongs
      // to this function.
      zip_source_free(quelle);
      // Copied before weg runs, because the message belongs to the archive handle that weg
      // discards.
      std::string text = zip_strerror(za.get());
      weg();
      return fehler(text);
    }
    auto i = static_cast<zip_uint64_t>(idx);
    zip_set_file_compression(za.get(), i, ZIP_CM_DEFLATE, 6);
    if (zeit) zip_file_set_mtime(za.get(), i, std::chrono::system_clock::to_time_t(*zeit), 0);
    if (!ec2) {
      // The file type "regular" and the permission bits form a Unix mode, which zip keeps in the
      // upper 16 bits of the attributes: permissions 0644 give 0100644, that is 0x81A4, stored as
      // 0x81A40000.
      auto modus = 0100000u | (static_cast<unsigned>(st.permissions()) & 07777u);
      zip_file_set_external_attributes(za.get(), i, 0, ZIP_OPSYS_UNIX, modus << 16);
    }
    ++n;
  }
  if (n == 0) {
    // libzip writes no archive without entries; the result is the same as the check below would find.
    weg();
    return fehler(unvollstaendig(0, 0));
  }
  // Closing compresses every file, streaming it from disk, and writes the central directory.
  if (zip_close(za.get()) != 0) {
    std::string text = zip_strerror(za.get());
    weg();
    return fehler(text);
  }
  // A successful zip_close has already freed the handle, so the holder must give it up without
  // discarding it. After a failed close the handle is still valid and weg discards it.
  za.release();

  // Reads the finished file back with libzip's extra consistency checks, so the count below comes
  // from what reached the disk.
  ZipHalter leser(zip_open(pfad.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!leser) {
    weg();
    return fehler(T("Sicherung ließ sich nicht prüfen, es wurde nichts geändert: ",
                    "The backup could not be verified, nothing was changed: ") +
                  zipFehlerText(code));
  }
  long long e = zip_get_num_entries(leser.get(), 0);
  // weg lets go of za only, so the reader must be closed before the file may have to be removed.
  leser.reset();
  if (e != n || e <= 0) {
    weg();
    return fehler(unvollstaendig(e, n));
  }
  return pfad;
}

// Below 1 MB the size is cut to whole KB, so 1536 bytes give "1 KB" and 1023 bytes "0 KB". From 1
// MB on it is rounded to one decimal: 1572864 bytes are 1.5 MB.
std::string groesse(std::uint64_t bytes) {
  double x = static_cast<double>(bytes) / 1024.0 / 1024.0;
  char puffer[64];
  if (x < 1) {
    std::snprintf(puffer, sizeof puffer, "%llu KB", static_cast<unsigned long long>(bytes / 1024));
    return puffer;
  }
  std::snprintf(puffer, sizeof puffer, "%.1f MB", x);
  return dezimal(puffer);
}

// Returns only folders that exist. Their order matters: ListeSicherungen keeps the first of two
// desktop files with the same name.
std::vector<std::string> desktopOrdner() {
  std::vector<std::string> aus;
  fs::path heim = zuPfad(plattform::heimOrdner());
  for (fs::path p : {heim / "Desktop", heim / "OneDrive" / "Desktop"})
    if (existiert(pfadText(p))) aus.push_back(pfadText(p));
  return aus;
}

namespace {

// Fills everything except Grund and Extern, which are left to the caller. On false s is untouched,
// since both checks come before the first assignment.
bool sicherungAus(const fs::path& p, Sicherung& s) {
  std::error_code ec;
  auto groesseBytes = fs::file_size(p, ec);
  if (ec) return false;
  auto zeit = aenderungsZeit(pfadText(p));
  if (!zeit) return false;
  s.Datei = s.Name = pfadText(p.filename());
  s.pfad = pfadText(p);
  s.zeitpunkt = *zeit;
  s.Zeit = datumZeit(*zeit);
  s.Groesse = groesse(groesseBytes);
  return true;
}

// Every entry of the folder that is not a folder (a link to one counts as one).
template <class F>
void jedeDatei(const fs::path& ordner, F f) {
  auto eintraege = plattform::leseOrdner(pfadText(ordner));
  if (!eintraege) return;
  for (const auto& e : *eintraege) {
    fs::path p = ordner / zuPfad(e.name);
    std::error_code ec;
    // An entry whose state cannot be read is not taken for a folder and still reaches f;
    // sicherungAus then drops it if size or time is unavailable.
    if (fs::is_directory(p, ec)) continue;
    f(p);
  }
}

}  // namespace

std::vector<Sicherung> ListeSicherungen() {
  std::vector<Sicherung> liste;
  jedeDatei(zuPfad(sicherungsOrdner()), [&](const fs::path& e) {
    if (!pfadText(e.filename()).ends_with(".zip")) return;
    Sicherung s;
    if (!sicherungAus(e, s)) return;
    int code = 0;
    // A zip that cannot be opened stays in the list, just without a reason. The comment is copied
    // by its length before the handle that owns it is discarded.
    if (zip_t* z = zip_open(s.pfad.c_str(), ZIP_RDONLY, &code)) {
      int laenge = 0;
      if (const char* k = zip_get_archive_comment(z, &laenge, ZIP_FL_ENC_RAW); k && laenge > 0)
        s.Grund.assign(k, static_cast<std::size_t>(laenge));
      zip_discard(z);
    }
    liste.push_back(std::move(s));
  });
  std::vector<std::string> gesehen;
  for (const auto& d : desktopOrdner()) {
    jedeDatei(zuPfad(d), [&](const fs::path& e) {
      std::string name = pfadText(e.filename());
      if (!name.starts_with("OBS-Sicherung") || !name.ends_with(".zip")) return;
      if (std::find(gesehen.begin(), gesehen.end(), name) != gesehen.end()) return;
      Sicherung s;
      if (!sicherungAus(e, s)) return;
      // Noted only after the file could be read, so an unreadable copy does not hide a readable
      // one of the same name in the next folder.
      gesehen.push_back(name);
      s.Grund = T("Auf dem Desktop gefunden (nur untersuchen)", "Found on the desktop (check only)");
      s.Extern = true;
      liste.push_back(std::move(s));
    });
  }
  // Being stable, the sort keeps a backup from the program's own folder ahead of a desktop copy
  // with the same time, and SicherungsPfad takes the first match.
  std::stable_sort(liste.begin(), liste.end(), [](const Sicherung& a, const Sicherung& b) { return a.zeitpunkt > b.zeitpunkt; });
  return liste;
}

// "extern" is written only when true, so readers must take its absence as false. The full path is
// left out; "datei" is what SicherungsPfad accepts.
Json sicherungJson(const Sicherung& s) {
  auto j = Json::objekt({{"datei", s.Datei}, {"name", s.Name}, {"zeit", s.Zeit}, {"grund", s.Grund}, {"groesse", s.Groesse}});
  if (s.Extern) j.setze("extern", true);
  return j;
}

// The given name is only compared with listed names and never made into a path, so nothing outside
// the list can be reached. Each call builds the list anew.
Ergebnis<GefundeneSicherung> SicherungsPfad(std::string_view datei) {
  for (const auto& s : ListeSicherungen())
    if (s.Datei == datei) return GefundeneSicherung{s.pfad, s.Extern};
  return fehler(T("Sicherung nicht gefunden", "Backup not found"));
}

}  // namespace quorva::obs
