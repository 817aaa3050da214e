#include "hilfe/roh.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#include <fstream>
#endif

namespace quorva::test {

namespace ip = boost::asio::ip;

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
      if (ec || (fertig && fertig(aus))) {
        zu = true;
        return;
      }
      weiter();
    });
  };
  weiter();
  netz_->io.restart();
  while (!zu && std::chrono::steady_clock::now() < ende)
    netz_->io.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now()));
  if (!zu) {
    boost::system::error_code ec;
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

long residentBytes() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS z{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &z, sizeof z)) return 0;
  return static_cast<long>(z.WorkingSetSize);
#else
  std::ifstream in("/proc/self/statm");
  long seiten = 0, resident = 0;
  in >> seiten >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
#endif
}

}  // namespace quorva::test
