#include "app/demo/demo_autoclick_windows.h"

#include "i18n/tr.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "ui/dialog_template.h"

namespace wzk::demo {
namespace {

// The main window, once the UI thread has made it.
HWND FindMainWindow(DWORD uiThread) {
  // Its caption as the window shows it: in the owner's language.
  struct Search {
    wchar_t caption[128];
    HWND found;
  } search{{}, nullptr};
  MultiByteToWideChar(CP_UTF8, 0, Tr(ui::MainDialogTemplate().caption), -1, search.caption, 128);
  EnumThreadWindows(
      uiThread,
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t text[128] = {};
        GetWindowTextW(hwnd, text, 128);
        if (lstrcmpW(text, s->caption) != 0) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

DemoAutoClick::DemoAutoClick(unsigned long uiThread, std::string events)
    : m_uiThread(uiThread), m_events(std::move(events)), m_thread([this] { Run(); }) {}

DemoAutoClick::~DemoAutoClick() {
  m_stopping = true;
  m_thread.join();
}

bool DemoAutoClick::Pause(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    if (m_stopping) return false;
    std::this_thread::sleep_for(AUTOCLICK_POLL);
  }
  return !m_stopping;
}

void DemoAutoClick::Run() {
  HWND button = nullptr;
  while (!button || !IsWindowEnabled(button)) {
    if (!Pause(AUTOCLICK_POLL)) return;
    if (HWND main = FindMainWindow(m_uiThread)) button = GetDlgItem(main, ui::ID_UPDATE_BUTTON);
  }
  // Enabled last, after the fields' texts: the window shows the controller.
  Say("identified");
  if (!Pause(AUTOCLICK_DELAY)) return;
  Say("clicked");
  // Posted, not sent: the click runs the whole update on the UI thread.
  PostMessageA(button, BM_CLICK, 0, 0);
}

void DemoAutoClick::Say(const char* line) const {
  if (m_events.empty()) return;
  // Opened for each line and closed again, so that each is in the file at
  // once; binary, so that the lines end in "\n" alone, as the script reads them.
  if (std::FILE* file = std::fopen(m_events.c_str(), "ab")) {
    std::fprintf(file, "%s\n", line);
    std::fclose(file);
  }
}

}  // namespace wzk::demo
