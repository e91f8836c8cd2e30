#include <windows.h>

#include "system/child_process.h"

namespace wzk {
namespace {

// One argument as the C runtime's command-line parser reads it back:
// quoted when it holds a space, a tab or a quote (or is empty), and the
// backslashes before a quote or the closing quote doubled.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The program's arguments are text in the system's code page, as main gets them.
std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string LastError() {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0, text,
                 sizeof text, nullptr);
  std::string out = text;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

class WindowsChild : public ChildProcess {
 public:
  WindowsChild(HANDLE process, HANDLE out, HANDLE err) : m_process(process), m_out(out), m_err(err) {}
  ~WindowsChild() override {
    CloseHandle(m_out);
    CloseHandle(m_err);
    Wait();
    CloseHandle(m_process);
  }
  bool ReadOutput(std::string& chunk) override { return ReadSome(m_out, chunk); }
  bool ReadErrors(std::string& chunk) override { return ReadSome(m_err, chunk); }
  int Wait() override {
    WaitForSingleObject(m_process, INFINITE);
    DWORD code = 127;
    GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
  }

 private:
  static bool ReadSome(HANDLE pipe, std::string& chunk) {
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
    chunk.assign(buffer, n);
    return true;
  }

  HANDLE m_process, m_out, m_err;
};

}  // namespace

std::unique_ptr<ChildProcess> StartSelf(const std::vector<std::string>& args, std::string& error) {
  wchar_t self[32768];
  const DWORD length = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
  if (length == 0 || length >= sizeof self / sizeof self[0]) {
    error = "cannot tell where this program is: " + LastError();
    return nullptr;
  }
  std::wstring command = Quoted(std::wstring(self, length));
  for (const std::string& arg : args) command += L" " + Quoted(Wide(arg));

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    error = LastError();
    return nullptr;
  }
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    error = LastError();
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return nullptr;
  }
  // Only the child's ends are inherited, and ours are closed once it has
  // them, so that no other child started later holds them open.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
  if (!ok) error = LastError();
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!ok) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    return nullptr;
  }
  CloseHandle(started.hThread);
  return std::make_unique<WindowsChild>(started.hProcess, outRead, errRead);
}

}  // namespace wzk
