#include "hilfe/testserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t laenge = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &laenge) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace quorva::test
