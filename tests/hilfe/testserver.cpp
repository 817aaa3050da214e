#include "hilfe/testserver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <stdexcept>

namespace quorva::test {

TestServer::TestServer() {
  port = s.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("test server: no port on 127.0.0.1");
  t = std::thread([this] {
    s.listen_after_bind();
    fertig = true;
  });
  // Connections queue on the bound socket anyway; waiting here only makes
  // the server's state plain to the test.
  while (!s.is_running() && !fertig) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // stop() does nothing before the serving loop has marked itself running,
  // so a stop issued too early would leave the thread serving forever.
  while (!fertig) {
    if (s.is_running()) {
      s.stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
}

std::string TestServer::url(std::string_view pfad) const {
  return "http://127.0.0.1:" + std::to_string(port) + std::string(pfad);
}

int freierPort() {
  namespace ip = boost::asio::ip;
  boost::asio::io_context io;
  ip::tcp::acceptor a(io);
  boost::system::error_code ec;
  a.open(ip::tcp::v4(), ec);
  if (!ec) a.bind({ip::address_v4::loopback(), 0}, ec);
  if (ec) return 0;
  return a.local_endpoint(ec).port();
}

}  // namespace quorva::test
