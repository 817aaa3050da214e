#pragma once
// Small helpers the Linux side of the platform seam shares between its files.
#include <string>
#include <string_view>

namespace quorva::plattform::intern {

// The executable file a name resolves to on PATH, as execvp would find it;
// a name with a slash is returned as it is. "" when nothing is found.
std::string programmAufPfad(std::string_view name);

// The system's text for an errno value.
std::string systemText(int fehlerNummer);

}  // namespace quorva::plattform::intern
