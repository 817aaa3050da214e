#pragma once
// The PowerShell scripts of this folder, compiled into the program.
#include <string_view>

namespace quorva::windows {

// The text of "name.ps1"; empty when there is no such script.
std::string_view skript(std::string_view name);

}  // namespace quorva::windows
