#pragma once
// Shared pieces of the Windows side of the platform seam: text conversion
// between the program's UTF-8 and the system's UTF-16, system error texts and
// the one place where child processes are created.
#include <windows.h>

#include <string>
#include <string_view>

#include "basis/fehler.h"
#include "plattform/prozesse.h"

namespace quorva::plattform::win {

std::wstring breit(std::string_view utf8);   // invalid UTF-8 becomes U+FFFD
std::string schmal(std::wstring_view utf16);  // unpaired surrogates become U+FFFD
// Bytes in a code page (CP_OEMCP for console tools) as UTF-8.
std::string ausCodepage(std::string_view bytes, unsigned codepage);

// Without a leading UTF-8 byte-order mark and surrounding white space.
std::string trimme(std::string text);

// The system's own text for an error code, without the trailing line end.
std::string systemText(DWORD code);

// Closes a handle once, whatever path leaves the scope.
class Griff {
 public:
  Griff() = default;
  explicit Griff(HANDLE h) : h_(h) {}
  Griff(const Griff&) = delete;
  Griff& operator=(const Griff&) = delete;
  Griff(Griff&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Griff& operator=(Griff&& o) noexcept {
    if (this != &o) {
      schliesse();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  ~Griff() { schliesse(); }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  void schliesse() {
    if (*this) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// The environment block of this process with the given variables set
// (names compared without case, as Windows does), sorted as Windows expects.
std::wstring umgebungsBlock(const std::vector<std::pair<std::string, std::string>>& dazu);

// The executable a bare program name stands for: "name.exe" (or the name
// with its own extension) in the system folder, the Windows folder or a
// folder of PATH, in that order. Unlike CreateProcess's own search this never
// looks into the current folder, where anything may lie (the user's
// downloads, say). "" when nothing is found.
std::wstring findeProgramm(std::string_view name);

struct Kind {
  Griff prozess;
  Griff faden;  // the main thread, only when created suspended
  DWORD pid = 0;
};
// Creates the child of a Befehl. When stdIn/stdOut/stdErr are given, exactly
// these handles are inherited and become the child's standard handles;
// otherwise the child inherits nothing. Suspended, it runs only after
// ResumeThread(faden).
Ergebnis<Kind> erzeuge(const Befehl& befehl, HANDLE stdIn = nullptr, HANDLE stdOut = nullptr,
                       HANDLE stdErr = nullptr, bool angehalten = false);

// The one argument of mshta for the error box: "javascript:alert(", the text
// as a JSON string, ");close()".
std::string meldungsArgument(std::string_view text);
// The PowerShell script of the folder picker; it takes the title from OBSQ_TITEL.
std::string ordnerWahlSkript();

}  // namespace quorva::plattform::win
