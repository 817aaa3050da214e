#pragma once
// A plain TCP connection to a server on 127.0.0.1, for requests no HTTP client
// would send, and the resident memory of a process.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorva::test {

class RohVerbindung {
 public:
  explicit RohVerbindung(int port);  // connects at once; ok() says whether it worked
  ~RohVerbindung();
  RohVerbindung(const RohVerbindung&) = delete;
  RohVerbindung& operator=(const RohVerbindung&) = delete;

  bool ok() const;
  // All bytes, or false.
  bool sende(std::string_view bytes);
  // Tells the server nothing more comes.
  void endeSenden();
  // What arrives until fertig holds for it, the server closes, or the time is up.
  std::string lies(std::chrono::milliseconds frist, const std::function<bool(const std::string&)>& fertig = {});
  void schliesse();

 private:
  struct Netz;
  std::unique_ptr<Netz> netz_;
};

// A client that does not stop: connects, sends kopf and then filler bytes
// without a line end until hoechstens bytes in all are out, the server closes
// the connection or frist has passed; keeps what the server answers meanwhile.
struct Flut {
  std::size_t gesendet = 0;
  bool geschlossen = false;  // the server closed (or reset) the connection
  std::string antwort;       // its first bytes
};
Flut flute(int port, std::string_view kopf, std::size_t hoechstens, std::chrono::milliseconds frist);

// What a client without the token may send without end, each as (name, the
// bytes before the filler): a body announced or chunked that the server must
// not read, on the page, an unknown path, the recording route and the API; a
// request line, and a header line, that never end.
std::vector<std::pair<std::string, std::string>> flutAnfragen();

// Memory held in RAM now, in bytes: of this process (pid 0) or, through
// Linux's /proc, of another one.
long residentBytes(int pid = 0);

// The highest resident memory of a process from now on: sampled every few
// milliseconds on a thread of its own and, where the system keeps the peak
// itself (Linux), that peak too, reset at the start.
class SpeicherSpitze {
 public:
  explicit SpeicherSpitze(int pid = 0);
  ~SpeicherSpitze();
  SpeicherSpitze(const SpeicherSpitze&) = delete;
  SpeicherSpitze& operator=(const SpeicherSpitze&) = delete;
  // Stops the sampling; how far the peak rose above the start, in bytes.
  long zuwachs();

 private:
  int pid_;
  long start_;
  std::atomic<long> hoechst_;
  std::atomic<bool> halt_{false};
  std::thread faden_;
};

}  // namespace quorva::test
