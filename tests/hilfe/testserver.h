#pragma once
// A real HTTP server on 127.0.0.1 for tests that talk to the maker's server,
// GitHub or any other web peer. Register handlers on `s` before the first
// request is sent (the server already runs when the constructor returns).
// cpp-httplib listens with a backlog of 5: more simultaneous connections than
// that may wait a second for the kernel to retry.
#include <httplib.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace quorva::test {

struct TestServer {
  httplib::Server s;
  int port = 0;
  std::thread t;
  std::atomic<bool> fertig{false};  // the serving loop has returned

  // Binds a free port on 127.0.0.1 and serves on a background thread; returns
  // once the server accepts connections.
  TestServer();
  // Stops the server and joins its thread.
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:<port>" + pfad.
  std::string url(std::string_view pfad = "") const;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then closed).
int freierPort();

}  // namespace quorva::test
