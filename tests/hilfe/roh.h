#pragma once
// A plain TCP connection to a server on 127.0.0.1, for requests no HTTP client
// would send, and the resident memory of this process.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

// Memory of this process held in RAM now, in bytes.
long residentBytes();

}  // namespace quorva::test
