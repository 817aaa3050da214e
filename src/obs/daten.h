#pragma once
// The data folder every subsystem keeps its files in, and the safe write
// through which every rewrite of one of OBS's own files goes.
#include <string>
#include <string_view>

#include "basis/fehler.h"

namespace quorva::obs {

// The backup folder "Sicherungen"; its parent is the data folder. Computed
// anew on every call; moves an older "OBS-Quorva" folder to "OBS Quorva".
std::string sicherungsOrdner();
// The parent of sicherungsOrdner() joined with a file name.
std::string datenDatei(std::string_view name);

// Replaces the file with exactly these bytes: writes path + ".rirevedud.tmp",
// then renames it over the target. Creates no folders. The error is the
// system's text without a prefix.
Ergebnis<> schreibeSicher(const std::string& pfad, std::string_view bytes);

// Moves a stored file that does not decode out of the way before it is
// written anew, so that nothing it still holds is lost: beside it, as
// "name-unlesbar.json" (then "name-unlesbar-2.json", …), never over another
// file. The new path.
Ergebnis<std::string> legeBeiseite(const std::string& pfad);

// Creates a new file in `ordner` with these bytes under a name no other file
// has: "grund" + endung, else "grund-2" + endung, "grund-3" …, so that a second
// backup in the same second never takes the first one's. A file made empty
// here reserves its name for a later writer. The name (without the folder).
Ergebnis<std::string> schreibeUnterFreiemNamen(const std::string& ordner, const std::string& grund,
                                               const std::string& endung, std::string_view inhalt);

// A status query of the path succeeds (file, folder or anything else).
bool existiert(const std::string& pfad);

// Reads a whole file; the error is the system's text.
Ergebnis<std::string> leseDatei(const std::string& pfad);

inline constexpr std::string_view tmpEndung = ".rirevedud.tmp";

}  // namespace quorva::obs
