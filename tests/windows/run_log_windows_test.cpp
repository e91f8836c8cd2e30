// The log in a folder whose name is in the ANSI code page but outside
// Latin-1, as a user's profile folder is on a Russian or Greek Windows: the
// file must be where the name says, not in a folder named after its bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "system/run_log_location.h"
#include "update/run_log.h"

namespace wzk {
namespace {

// The text in the ANSI code page, if every character of it has a place there.
std::optional<std::string> InAnsiCodePage(const std::wstring& wide) {
  BOOL lost = FALSE;
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, &lost);
  if (length <= 0 || lost) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), length, nullptr, &lost);
  if (lost) return std::nullopt;
  return narrow;
}

TEST(RunLogWindows, AFolderNamedOutsideLatin1HoldsTheLog) {
  // The OE ligature (0x8C in cp1252), Cyrillic Zhe (0xC6 in cp1251), Greek
  // Omega (0xD9 in cp1253): the first that this code page holds.
  std::wstring letter;
  std::string narrowLetter;
  for (const wchar_t* candidate : {L"\u0152", L"\u0416", L"\u03A9"}) {
    if (auto narrow = InAnsiCodePage(candidate)) {
      letter = candidate;
      narrowLetter = *narrow;
      break;
    }
  }
  if (letter.empty()) GTEST_SKIP() << "the ANSI code page " << GetACP() << " holds none of the letters";

  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     (L"wzk-log-" + std::to_wstring(GetCurrentProcessId()));
  const std::filesystem::path folder = root / (L"user-" + letter);
  const auto rootText = InAnsiCodePage(root.wstring());
  ASSERT_TRUE(rootText) << "the temporary folder's name is outside the code page";
  const std::string path = *rootText + "\\user-" + narrowLetter + "\\wzk6804-update\\update.log";

  std::string complaint;
  {
    FileRunLog log(path, [&](const std::string& why) { complaint = why; }, &LogFileName);
    RunRecord record;
    record.program = "wzk6804-flash";
    record.outcome = "Update and Verify OK!";
    log.Append(record);
  }
  EXPECT_EQ(complaint, "");
  const std::filesystem::path file = folder / L"wzk6804-update" / L"update.log";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  EXPECT_TRUE(!error && size > 0) << "no log in the folder its name says (code page " << GetACP() << ")";
  std::filesystem::remove_all(root, error);
}

}  // namespace
}  // namespace wzk
