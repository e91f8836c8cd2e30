#pragma once
// Where the runs are logged unless told otherwise: update.log in the user's
// state folder for this program. Each platform provides it.

#include <filesystem>
#include <string>

namespace wzk {

// Empty when the platform gives no place (no home folder, no local app data).
std::string DefaultRunLogPath();

// The file a log path names (see FileNameOfText); empty when the text is not
// valid in the system code page.
std::filesystem::path LogFileName(const std::string& text);

// Whether standard output is a terminal, where progress is redrawn in place.
bool StdoutIsTerminal();

}  // namespace wzk
