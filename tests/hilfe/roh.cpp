/*
 * Talks raw TCP to a server on the loopback address and measures how much memory a process gains
 * meanwhile. The connection class connects and sends synchronously but reads through an
 * io_context, which allows a deadline; the flood function reads and writes side by side on a
 * context of its own. The memory sampler runs on its own thread until its growth is asked for or
 * it is destroyed.
 */
#include "hilfe/roh.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif
#include <fstream>

namespace quorva::test {

namespace ip = boost::asio::ip;

// `io` is declared before `sock`, which is built on it and must be destroyed first.
struct RohVerbindung::Netz {
  boost::asio::io_context io;
  ip::tcp::socket sock{io};
  bool ok = false;
};

RohVerbindung::RohVerbindung(int port) : netz_(std::make_unique<Netz>()) {
  boost::system::error_code ec;
  netz_->sock.connect({ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
  netz_->ok = !ec;
}

RohVerbindung::~RohVerbindung() { schliesse(); }

bool RohVerbindung::ok() const { return netz_->ok; }

bool RohVerbindung::sende(std::string_view bytes) {
  boost::system::error_code ec;
  std::size_t n = boost::asio::write(netz_->sock, boost::asio::buffer(bytes.data(), bytes.size()), ec);
  return !ec && n == bytes.size();
}

void RohVerbindung::endeSenden() {
  boost::system::error_code ec;
  netz_->sock.shutdown(ip::tcp::socket::shutdown_send, ec);
}

std::string RohVerbindung::lies(std::chrono::milliseconds frist,
                                const std::function<bool(const std::string&)>& fertig) {
  std::string aus;
  char puffer[4096];
  bool zu = false;
  auto ende = std::chrono::steady_clock::now() + frist;
  std::function<void()> weiter = [&] {
    netz_->sock.async_read_some(boost::asio::buffer(puffer), [&](boost::system::error_code ec, std::size_t n) {
      aus.append(puffer, n);
      // With an empty `fertig`, only an error, such as the server's close, or the deadline ends
      // the reading.
      if (ec || (fertig && fertig(aus))) {
        zu = true;
        return;
      }
      weiter();
    });
  };
  weiter();
  // An earlier call leaves the context stopped; without the restart, run_for would return at once.
  netz_->io.restart();
  while (!zu && std::chrono::steady_clock::now() < ende)
    netz_->io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now()));
  if (!zu) {
    boost::system::error_code ec;
    // A read is still pending here, and its handler uses locals of this call. It is cancelled and
    // its handler run before they go out of scope.
    netz_->sock.cancel(ec);
    netz_->io.restart();
    netz_->io.run();
  }
  return aus;
}

void RohVerbindung::schliesse() {
  boost::system::error_code ec;
  netz_->sock.close(ec);
}

Flut flute(int port, std::string_view kopf, std::size_t hoechstens, std::chrono::milliseconds frist) {
  Flut f;
  boost::asio::io_context io;
  ip::tcp::socket sock(io);
  boost::system::error_code ec;
  sock.connect({ip::address_v4::loopback(), static_cast<unsigned short>(port)}, ec);
  if (ec) {
    f.geschlossen = true;
    return f;
  }
  const std::string fueller(256 << 10, 'x');
  std::size_t imKopf = 0;
  std::function<void()> schreibe = [&] {
    // Filler is cut to what is left. With a 20-byte head and `hoechstens` 300000, full writes take
    // 20, 262144 and 37836 bytes; then the size is 0 and writing stops. The inner min keeps the
    // unsigned subtraction from wrapping when a long head has passed the limit.
    auto teil = boost::asio::buffer(fueller.data(), std::min(fueller.size(), hoechstens - std::min(hoechstens, f.gesendet)));
    if (imKopf < kopf.size()) teil = boost::asio::buffer(kopf.data() + imKopf, kopf.size() - imKopf);
    if (teil.size() == 0) return;
    sock.async_write_some(teil, [&](boost::system::error_code fehler, std::size_t geschrieben) {
      if (imKopf < kopf.size()) imKopf += geschrieben;
      f.gesendet += geschrieben;
      if (fehler) {
        f.geschlossen = true;
        return;
      }
      if (!f.geschlossen) schreibe();
    });
  };
  char puffer[4096];
  std::function<void()> lies = [&] {
    sock.async_read_some(boost::asio::buffer(puffer), [&](boost::system::error_code fehler, std::size_t n) {
      // The cap is checked before appending, so up to 65535 + 4096 bytes are kept. Later ones are
      // still read, but dropped.
      if (f.antwort.size() < 65536) f.antwort.append(puffer, n);
      if (fehler) {
        f.geschlossen = true;
        sock.cancel(fehler);
        return;
      }
      lies();
    });
  };
  schreibe();
  lies();
  auto ende = std::chrono::steady_clock::now() + frist;
  while (!f.geschlossen && f.gesendet < hoechstens && std::chrono::steady_clock::now() < ende)
    io.run_for(std::chrono::milliseconds(50));
  // Closing aborts what is pending; running the context again delivers those handlers while the
  // buffers and lambdas they use still exist.
  sock.close(ec);
  io.restart();
  io.run();
  return f;
}

std::vector<std::pair<std::string, std::string>> flutAnfragen() {
  // The blank line ends the header, so the filler counts as body. The chunk size below is
  // hexadecimal: 10000000 announces 268435456 bytes.
  const std::string gross = "Host: x\r\nContent-Length: 500000000\r\n\r\n";
  return {
      {"POST /", "POST / HTTP/1.1\r\n" + gross},
      {"POST unknown path", "POST /gibt/es/nicht HTTP/1.1\r\n" + gross},
      {"POST /live-datei", "POST /live-datei?k=abc HTTP/1.1\r\n" + gross},
      {"POST API without token", "POST /api/ansehen-datei?name=a.txt HTTP/1.1\r\n" + gross},
      {"GET / with a body", "GET / HTTP/1.1\r\n" + gross},
      {"chunked POST /", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10000000\r\n"},
      {"request line", "GET /"},
      {"header line", "GET / HTTP/1.1\r\nHost: x\r\nX-Lang: "},
  };
}

long residentBytes(int pid) {
#ifdef _WIN32
  (void)pid;
  PROCESS_MEMORY_COUNTERS z{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &z, sizeof z)) return 0;
  return static_cast<long>(z.WorkingSetSize);
#else
  // The second field of statm is the resident part in pages: 2500 pages of 4096 bytes give
  // 10240000. If the file can't be read, the result is 0.
  std::ifstream in(pid == 0 ? std::string("/proc/self/statm") : "/proc/" + std::to_string(pid) + "/statm");
  long seiten = 0, resident = 0;
  in >> seiten >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
#endif
}

namespace {

// The system's own peak of a process's resident memory, reset to what it holds
// now; 0 where there is none.
long spitzeZurueckgesetzt(int pid, bool zuruecksetzen) {
#ifdef _WIN32
  (void)pid;
  (void)zuruecksetzen;
  return 0;
#else
  std::string ordner = pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/";
  // Writing 5 resets the kernel's peak. The temporary stream is flushed at the end of this
  // condition, so the status is read after the reset.
  if (zuruecksetzen && !(std::ofstream(ordner + "clear_refs") << "5")) return 0;
  std::ifstream s(ordner + "status");
  std::string zeile;
  while (std::getline(s, zeile))
    if (zeile.starts_with("VmHWM:")) return std::atol(zeile.c_str() + 6) * 1024;
  return 0;
#endif
}

}  // namespace

SpeicherSpitze::SpeicherSpitze(int pid) : pid_(pid), start_(residentBytes(pid)), hoechst_(start_) {
  // Above 0, the kernel's peak can be used, which also catches spikes shorter than the 5 ms
  // between samples. Otherwise the thread relies on its samples alone.
  bool eigene = spitzeZurueckgesetzt(pid_, true) > 0;
  faden_ = std::thread([this, eigene] {
    while (!halt_) {
      long jetzt = std::max(residentBytes(pid_), eigene ? spitzeZurueckgesetzt(pid_, false) : 0);
      if (jetzt > hoechst_) hoechst_ = jetzt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
}

SpeicherSpitze::~SpeicherSpitze() { (void)zuwachs(); }

long SpeicherSpitze::zuwachs() {
  halt_ = true;
  // After the join the value is final. A second call, such as the destructor's, finds no thread to
  // join and returns the same growth.
  if (faden_.joinable()) faden_.join();
  return hoechst_ - start_;
}

}  // namespace quorva::test
