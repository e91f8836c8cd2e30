#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "system/run_log_location.h"

namespace wzk {

std::string DefaultRunLogPath() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (!local || !*local) return {};
  return std::string(local) + "\\wzk6804-update\\update.log";
}

// The program's texts (LOCALAPPDATA as getenv gives it, the command line's
// --log) are in the ANSI code page, while a narrow string made into a path is
// read byte for byte as Latin-1: a profile folder named in Cyrillic or Greek,
// or with one of cp1252's letters past Latin-1 (the OE ligature, 0x8C), would
// name another folder.
std::filesystem::path LogFileName(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length) != length)
    return {};
  return wide;
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace wzk
