/*
 * Reads, writes, replaces, lists and checks files with POSIX calls and std::filesystem, handing
 * failures back as the system's error text. The whole-file functions open and close their
 * descriptor within one call, while NeueDatei and GehalteneDatei own one across calls. Moving
 * either object leaves `kein` in the source, so a descriptor has one owner to close it. To swap in
 * new content, schreibeDatei first writes a second file on the same file system, then ersetzeDatei
 * renames it over the target.
 */
#include "plattform/dateien.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "basis/krypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorva::plattform {

Ergebnis<> ersetzeDatei(const std::string& von, const std::string& nach) {
  // rename(2) replaces the target atomically within one file system.
  if (std::rename(von.c_str(), nach.c_str()) != 0) return fehler(std::generic_category().message(errno));
  return {};
}

// npos as the limit is larger than any file, so the loop there ends at end of file.
Ergebnis<std::string> leseDatei(const std::string& pfad) { return leseDateiAnfang(pfad, std::string::npos); }

Ergebnis<std::string> leseDateiAnfang(const std::string& pfad, std::size_t hoechstens) {
  auto systemFehler = [](int e) { return fehler(std::generic_category().message(e)); };
  int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemFehler(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // errno is saved before close(), which may overwrite it. For a folder fstat succeeded and set
    // no errno, so EISDIR is supplied.
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return systemFehler(e);
  }
  // One byte more than the size leaves room for the read that reports the end: a 100-byte file
  // gets 101 bytes, the first read fills 100, the second returns 0 and nothing grows. Files that
  // report size 0, as many under /proc do, start with 64 KiB.
  std::string inhalt;
  // The size is a hint only: the file may grow or shrink while it is read.
  inhalt.resize(std::min(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536,
                         hoechstens));
  std::size_t gelesen = 0;
  while (gelesen < hoechstens) {
    // A full buffer must grow before the read: a request for 0 bytes would return 0 and pass for
    // end of file.
    if (gelesen == inhalt.size()) inhalt.resize(std::min(inhalt.size() * 2, hoechstens));
    ssize_t n = ::read(fd, inhalt.data() + gelesen, inhalt.size() - gelesen);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return systemFehler(e);
    }
    if (n == 0) break;
    gelesen += static_cast<std::size_t>(n);
  }
  ::close(fd);
  inhalt.resize(gelesen);
  return inhalt;
}

Ergebnis<> schreibeDatei(const std::string& pfad, std::string_view bytes) {
  auto systemFehler = [](int e) { return fehler(std::generic_category().message(e)); };
  int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return systemFehler(errno);
  std::size_t geschrieben = 0;
  // write() may take fewer bytes than asked, so the loop goes on from the count reached.
  while (geschrieben < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + geschrieben, bytes.size() - geschrieben);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return systemFehler(e);
    }
    geschrieben += static_cast<std::size_t>(n);
  }
  // A rename must never publish a file whose bytes are not on the disk yet.
  int syncFehler = ::fsync(fd) != 0 ? errno : 0;
  // Closed even when fsync failed, so the descriptor does not leak; the fsync error, being the
  // earlier one, is reported first.
  int schliessFehler = ::close(fd) != 0 ? errno : 0;
  if (syncFehler || schliessFehler) return systemFehler(syncFehler ? syncFehler : schliessFehler);
  return {};
}

Ergebnis<std::vector<OrdnerEintrag>> leseOrdner(const std::string& ordner) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) return fehler(ec.message());
  std::vector<OrdnerEintrag> aus;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fehler(ec.message());
    // A separate error code: an entry whose type cannot be read is listed as Anderes and does not
    // end the listing.
    std::error_code ec2;
    auto st = it->symlink_status(ec2);
    using Art = OrdnerEintrag::Art;
    Art art = ec2                      ? Art::Anderes
              : fs::is_symlink(st)     ? Art::Link
              : fs::is_directory(st)   ? Art::Ordner
              : fs::is_regular_file(st) ? Art::Datei
                                       : Art::Anderes;
    aus.push_back({it->path().filename().native(), art});
  }
  return aus;
}

bool istVerweis(const std::string& pfad) {
  std::error_code ec;
  // A missing or unreadable path counts as no link; the error is dropped.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(pfad, ec));
}

std::expected<NeueDatei, NeueDatei::Fehlschlag> NeueDatei::erzeuge(const std::string& pfad) {
  // O_EXCL makes the check and the creation one step, and a link of that name, even a dangling
  // one, also gives EEXIST.
  int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(Fehlschlag{std::generic_category().message(errno), errno == EEXIST});
  return NeueDatei(fd);
}

NeueDatei& NeueDatei::operator=(NeueDatei&& o) noexcept {
  // Without this check a self-move would close the descriptor and lose it.
  if (this != &o) {
    if (griff_ != kein) ::close(static_cast<int>(griff_));
    griff_ = o.griff_;
    o.griff_ = kein;
  }
  return *this;
}

NeueDatei::~NeueDatei() {
  if (griff_ != kein) ::close(static_cast<int>(griff_));
}

Ergebnis<> NeueDatei::schreibe(std::string_view bytes) {
  if (griff_ == kein) return fehler(std::generic_category().message(EBADF));
  while (!bytes.empty()) {
    ssize_t n = ::write(static_cast<int>(griff_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fehler(std::generic_category().message(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Ergebnis<> NeueDatei::schliesse() {
  if (griff_ == kein) return fehler(std::generic_category().message(EBADF));
  int fd = static_cast<int>(griff_);
  // Given up before close(), so the destructor cannot close the same number again, which may by
  // then belong to another file.
  griff_ = kein;
  if (::close(fd) != 0) return fehler(std::generic_category().message(errno));
  return {};
}

Ergebnis<GehalteneDatei> GehalteneDatei::oeffne(const std::string& pfad) {
  // O_NOFOLLOW: a link in the last place is refused, not followed.
  int fd = ::open(pfad.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fehler(std::generic_category().message(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
    ::close(fd);
    return fehler(std::generic_category().message(e));
  }
  return GehalteneDatei(fd, pfad);
}

GehalteneDatei& GehalteneDatei::operator=(GehalteneDatei&& o) noexcept {
  if (this != &o) {
    if (griff_ != kein) ::close(static_cast<int>(griff_));
    griff_ = std::exchange(o.griff_, kein);
    pfad_ = std::move(o.pfad_);
  }
  return *this;
}

GehalteneDatei::~GehalteneDatei() {
  if (griff_ != kein) ::close(static_cast<int>(griff_));
}

Ergebnis<std::string> GehalteneDatei::sha256Hex() {
  if (griff_ == kein) return fehler(std::generic_category().message(EBADF));
  Sha256Stueckweise h;
  std::string puffer(1 << 20, '\0');
  off_t stelle = 0;
  while (true) {
    // pread takes its own offset and leaves the descriptor's position alone, so a repeated call
    // hashes from byte 0 again.
    ssize_t n = ::pread(static_cast<int>(griff_), puffer.data(), puffer.size(), stelle);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fehler(std::generic_category().message(errno));
    if (n == 0) break;
    h.dazu(std::string_view(puffer.data(), static_cast<std::size_t>(n)));
    stelle += n;
  }
  std::string hex = h.hexFertig();
  if (hex.empty()) return fehler("SHA-256");
  return hex;
}

bool GehalteneDatei::dieselbe() const {
  struct stat gehalten {}, jetzt {};
  if (griff_ == kein || ::fstat(static_cast<int>(griff_), &gehalten) != 0) return false;
  if (::lstat(pfad_.c_str(), &jetzt) != 0 || !S_ISREG(jetzt.st_mode)) return false;
  // Device and inode together identify a file; while the descriptor is open its inode number
  // cannot pass to a new file, so a replacement at the path differs.
  return gehalten.st_dev == jetzt.st_dev && gehalten.st_ino == jetzt.st_ino;
}

}  // namespace quorva::plattform
