// How close the upload measurement comes to the real rate: a loopback
// endpoint reads request bodies at a fixed rate shared by all connections
// (5, 20 and 50 Mbit/s, or the rates named on the command line), and the
// program's measurement (5 seconds, 4 workers) runs against it, first
// directly, then through a relay on 127.0.0.1 that makes the line 20, 60 and
// 120 ms of round trip longer. Prints measured / real per rate and round
// trip; 0.9 to 1.1 is the aim. Never fails a test run.
#include <httplib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analyse/uploadcheck.h"
#include "hilfe/testserver.h"

namespace {

using Uhr = std::chrono::steady_clock;
namespace ip = boost::asio::ip;
using Sockel = ip::tcp::socket;

// Hands out reading time so that all connections together never read faster
// than the rate.
class Drossel {
 public:
  explicit Drossel(double bitProSekunde) : bitProSekunde_(bitProSekunde) {}
  void nimm(std::size_t bytes) {
    Uhr::time_point bis;
    {
      std::lock_guard l(mu_);
      auto jetzt = Uhr::now();
      if (naechste_ < jetzt) naechste_ = jetzt;
      naechste_ += std::chrono::duration_cast<Uhr::duration>(
          std::chrono::duration<double>(static_cast<double>(bytes) * 8.0 / bitProSekunde_));
      bis = naechste_;
    }
    std::this_thread::sleep_until(bis);
  }

 private:
  std::mutex mu_;
  double bitProSekunde_;
  Uhr::time_point naechste_{};
};

// One direction of a relayed connection: what is read from `von` is written
// to `nach` half a round trip later, and never before `fruehestens` (the
// handshake of a new connection, which loopback does at once, costs a whole
// round trip on a real line before the first byte can go). The end of the
// stream is passed on the same way.
class Leitung {
 public:
  Leitung(Sockel& von, Sockel& nach, Uhr::duration verzug, Uhr::time_point fruehestens)
      : von_(von), nach_(nach), verzug_(verzug), fruehestens_(fruehestens) {
    leser_ = std::thread([this] { lies(); });
    schreiber_ = std::thread([this] { schreib(); });
  }
  ~Leitung() {
    leser_.join();
    schreiber_.join();
  }

 private:
  struct Stueck {
    Uhr::time_point faellig;
    std::string bytes;  // empty: the end
  };
  void lies() {
    std::array<char, 65536> puffer;
    boost::system::error_code ec;
    for (;;) {
      std::size_t n = von_.read_some(boost::asio::buffer(puffer), ec);
      Stueck s{std::max(Uhr::now(), fruehestens_) + verzug_, ec ? std::string() : std::string(puffer.data(), n)};
      {
        std::lock_guard l(mu_);
        warte_.push_back(std::move(s));
      }
      cv_.notify_one();
      if (ec) return;
    }
  }
  void schreib() {
    boost::system::error_code ec;
    for (;;) {
      Stueck s;
      {
        std::unique_lock l(mu_);
        cv_.wait(l, [this] { return !warte_.empty(); });
        s = std::move(warte_.front());
        warte_.pop_front();
      }
      std::this_thread::sleep_until(s.faellig);
      if (s.bytes.empty()) {
        nach_.shutdown(Sockel::shutdown_send, ec);
        return;
      }
      boost::asio::write(nach_, boost::asio::buffer(s.bytes), ec);
      if (ec) {
        // The far side is gone: the reader is woken by closing its end too.
        von_.shutdown(Sockel::shutdown_both, ec);
        nach_.shutdown(Sockel::shutdown_both, ec);
        return;
      }
    }
  }
  Sockel& von_;
  Sockel& nach_;
  Uhr::duration verzug_;
  Uhr::time_point fruehestens_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Stueck> warte_;
  std::thread leser_, schreiber_;
};

// A TCP relay on 127.0.0.1 in front of a port: each direction holds what it
// passes on for half of `umweg`, so every round trip through it takes `umweg`
// longer, while the rate stays the endpoint's.
class Relais {
 public:
  Relais(unsigned short ziel, std::chrono::milliseconds umweg)
      : ziel_(ziel), umweg_(umweg), annahme_(io_, {ip::address_v4::loopback(), 0}) {
    port_ = annahme_.local_endpoint().port();
    faden_ = std::thread([this] { nimmAn(); });
  }
  ~Relais() {
    ende_ = true;
    boost::system::error_code ec;
    {
      Sockel weck(io_);  // wakes the blocking accept
      weck.connect({ip::address_v4::loopback(), port_}, ec);
    }
    faden_.join();
    {
      std::lock_guard l(mu_);
      for (auto& v : verbindungen_) {
        v->kunde.shutdown(Sockel::shutdown_both, ec);
        v->server.shutdown(Sockel::shutdown_both, ec);
      }
    }
    verbindungen_.clear();  // joins every direction's threads
  }
  std::string url(const std::string& pfad) const { return "http://127.0.0.1:" + std::to_string(port_) + pfad; }
  int angenommen() const { return angenommen_; }

 private:
  struct Verbindung {
    Sockel kunde, server;
    std::unique_ptr<Leitung> hin, zurueck;
    explicit Verbindung(boost::asio::io_context& io) : kunde(io), server(io) {}
    ~Verbindung() {
      hin.reset();
      zurueck.reset();
    }
  };
  void nimmAn() {
    for (;;) {
      auto v = std::make_unique<Verbindung>(io_);
      boost::system::error_code ec;
      annahme_.accept(v->kunde, ec);
      if (ende_ || ec) return;
      v->server.connect({ip::address_v4::loopback(), ziel_}, ec);
      if (ec) continue;
      ++angenommen_;
      const auto halb = std::chrono::duration_cast<Uhr::duration>(umweg_) / 2;
      const auto offen = Uhr::now() + std::chrono::duration_cast<Uhr::duration>(umweg_);
      v->hin = std::make_unique<Leitung>(v->kunde, v->server, halb, offen);
      v->zurueck = std::make_unique<Leitung>(v->server, v->kunde, halb, Uhr::time_point{});
      std::lock_guard l(mu_);
      verbindungen_.push_back(std::move(v));
    }
  }
  unsigned short ziel_;
  std::chrono::milliseconds umweg_;
  boost::asio::io_context io_;
  ip::tcp::acceptor annahme_;
  unsigned short port_ = 0;
  std::atomic<bool> ende_{false};
  std::atomic<int> angenommen_{0};
  std::mutex mu_;
  std::vector<std::unique_ptr<Verbindung>> verbindungen_;
  std::thread faden_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quorva;
  std::vector<double> raten;
  for (int i = 1; i < argc; ++i) raten.push_back(std::atof(argv[i]));
  if (raten.empty()) raten = {5, 20, 50};
  const std::chrono::milliseconds umwege[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(20),
                                              std::chrono::milliseconds(60), std::chrono::milliseconds(120)};
  std::printf("%-8s %-10s %14s %14s %8s\n", "Mbit/s", "+RTT", "measured", "real", "ratio");
  for (double mbit : raten) {
    if (mbit <= 0) continue;
    for (auto umweg : umwege) {
      Drossel drossel(mbit * 1'000'000);
      test::TestServer srv;
      srv.s.set_keep_alive_max_count(1000);
      srv.s.Post("/api/uploadtest",
                 [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& leser) {
                   leser([&](const char*, std::size_t n) {
                     drossel.nimm(n);
                     return true;
                   });
                   res.set_content("ok", "text/plain");
                 });
      std::unique_ptr<Relais> relais;
      if (umweg.count() > 0) relais = std::make_unique<Relais>(static_cast<unsigned short>(srv.port), umweg);
      const std::string adresse = relais ? relais->url("/api/uploadtest") : srv.url("/api/uploadtest");
      auto start = Uhr::now();
      auto r = analyse::messeUploadGegen(adresse, std::chrono::seconds(5), 4);
      double sekunden = std::chrono::duration<double>(Uhr::now() - start).count();
      const std::string rtt = umweg.count() > 0 ? "+" + std::to_string(umweg.count()) + " ms" : "direct";
      if (!r) {
        std::printf("%-8.0f %-10s failed: %s\n", mbit, rtt.c_str(), r.error().text.c_str());
        continue;
      }
      double real = mbit * 1000;
      std::printf("%-8.0f %-10s %9lld kbit %9.0f kbit %8.3f   (%.1f s", mbit, rtt.c_str(), *r, real,
                  static_cast<double>(*r) / real, sekunden);
      if (relais) std::printf(", %d connections", relais->angenommen());
      std::printf(")\n");
    }
  }
  return 0;
}
