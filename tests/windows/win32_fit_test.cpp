// Every text of the Win32 windows in every compiled-in language fits its
// control as the dialog manager lays it out: the dialog made from the
// template with its font, each control's text measured with
// GetTextExtentPoint32 (wrapped statics with DrawText) in the control's own
// font, against the room the control gives it.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "i18n/tr.h"
#include "i18n/tr_table.h"
#include "monitor/device_monitor.h"
#include "ui/dialog_template.h"
#include "ui/win32/win32_dialog_template.h"
#include "ui/win32/win32_platform.h"
#include "ui/update_firmware_app.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/shown_texts.h"
#include "support/window_test_timings.h"

namespace {

using wzk::ui::ControlKind;
using wzk::ui::DialogTemplate;

std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  return wide;
}

INT_PTR CALLBACK Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct Measured {
  SIZE text{};     // one line, as GetTextExtentPoint32 measures it
  int wrapped = 0; // the height DrawText wraps it to at the control's width
  long widest = 0; // and the width it then takes: wider than the control where a word is
  RECT client{};
};

Measured Measure(HWND control, const std::wstring& text) {
  Measured m;
  GetClientRect(control, &m.client);
  HDC dc = GetDC(control);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ before = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &m.text);
  RECT wrap{0, 0, m.client.right, 0};
  DrawTextW(dc, text.c_str(), -1, &wrap, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  m.wrapped = wrap.bottom;
  m.widest = wrap.right;
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return m;
}

// What does not fit in `dialog` with the current catalog: one line per text.
std::vector<std::string> Cut(const DialogTemplate& dialog, const std::string& deviceText) {
  std::vector<std::string> cut;
  const wzk::ui::win32::Win32DialogTemplate made(dialog);
  HWND window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), made.Get(), nullptr, Quiet, 0);
  if (!window) {
    cut.push_back("the dialog could not be made");
    return cut;
  }
  auto report = [&](const std::string& text, long need, long room) {
    cut.push_back("\"" + text + "\" needs " + std::to_string(need) + " px, has " + std::to_string(room));
  };
  // A character's width of the dialog's font: the margin the system leaves around a button's
  // text, and before and after a group box's title.
  RECT unit{0, 0, 4, 8};
  MapDialogRect(window, &unit);
  const long charWidth = unit.right;
  for (const auto& c : dialog.controls) {
    if (c.kind == ControlKind::ICON || c.kind == ControlKind::PROGRESS_BAR) continue;
    if (c.kind != ControlKind::EDIT && !*c.text) continue;
    std::string text = wzk::Tr(c.text);
    if (c.kind == ControlKind::EDIT) {
      if (c.id != wzk::ui::ID_DEVICE_FIELD) continue;  // the version fields show version strings only
      text = deviceText;
    }
    // The control made for this entry: found by its corner, as statics share one ID.
    RECT place{c.x, c.y, c.x, c.y};
    MapDialogRect(window, &place);
    HWND control = nullptr;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      if (r.left == place.left && r.top == place.top) control = child;
    }
    if (!control) {
      cut.push_back("no control where \"" + std::string(c.text) + "\" belongs");
      continue;
    }
    const std::wstring wide = Wide(text);
    std::wstring shown = wide;
    if (c.kind != ControlKind::EDIT)
      for (std::size_t at; (at = shown.find(L'&')) != std::wstring::npos;) shown.erase(at, 1);
    const Measured m = Measure(control, shown);
    const long width = m.client.right, height = m.client.bottom;
    switch (c.kind) {
      case ControlKind::PUSH_BUTTON:
      case ControlKind::DEFAULT_PUSH_BUTTON:
        if (m.text.cx + 2 * charWidth > width) report(text, m.text.cx + 2 * charWidth, width);
        break;
      case ControlKind::GROUP_BOX:
        if (m.text.cx + 2 * charWidth > width) report(text, m.text.cx + 2 * charWidth, width);
        break;
      case ControlKind::LABEL:
        if (m.wrapped > height) report(text, m.wrapped, height);
        if (m.widest > width) report(text, m.widest, width);  // a word wider than the label is cut
        break;
      case ControlKind::EDIT: {
        const DWORD margins = static_cast<DWORD>(SendMessageW(control, EM_GETMARGINS, 0, 0));
        const long room = width - LOWORD(margins) - HIWORD(margins);
        if (m.text.cx > room) report(text, m.text.cx, room);
        break;
      }
      default:
        break;
    }
  }
  DestroyWindow(window);
  return cut;
}

class Win32Fit : public ::testing::Test {
 protected:
  void TearDown() override { wzk::UseCatalog(""); }
};

TEST_F(Win32Fit, EveryTextFitsItsControlInEveryLanguage) {
  const std::vector<std::string> names = wzk::CatalogNames();
  ASSERT_GE(names.size(), 13u) << "the twelve catalogs and the pseudo-locale";
  for (const std::string& name : names) {
    if (name == "en@pseudo") continue;
    ASSERT_TRUE(wzk::UseCatalog(name));
    for (const DialogTemplate* dialog : {&wzk::ui::MainDialogTemplate(), &wzk::ui::AboutDialogTemplate()})
      for (const std::string& line : Cut(*dialog, wzk::Tr(wzk::UNKNOWN_DEVICE))) ADD_FAILURE() << name << ": " << line;
  }
}

TEST_F(Win32Fit, EnglishFits) {
  wzk::UseCatalog("");
  for (const DialogTemplate* dialog : {&wzk::ui::MainDialogTemplate(), &wzk::ui::AboutDialogTemplate()})
    for (const std::string& line : Cut(*dialog, wzk::UNKNOWN_DEVICE)) ADD_FAILURE() << line;
}

TEST_F(Win32Fit, ThePseudoLocaleReachesEveryTextAndShowsTheTightControls) {
  ASSERT_TRUE(wzk::UseCatalog("en@pseudo"));
  for (const DialogTemplate* dialog : {&wzk::ui::MainDialogTemplate(), &wzk::ui::AboutDialogTemplate()}) {
    for (const auto& c : dialog->controls) {
      if (*c.text) {
        EXPECT_EQ(wzk::Tr(c.text)[0], '[') << c.text << " escapes the catalogs";
      }
    }
    for (const std::string& line : Cut(*dialog, wzk::Tr(wzk::UNKNOWN_DEVICE)))
      std::printf("a third longer does not fit: %s\n", line.c_str());
  }
}

// The measure catches a text made too long: the Device field given more than it holds.
TEST_F(Win32Fit, ATextMadeTooLongIsCaught) {
  wzk::UseCatalog("");
  const std::vector<std::string> cut =
      Cut(wzk::ui::MainDialogTemplate(), "Unbekanntes Gerät an der USB-Schnittstelle, bitte neu verbinden !");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].rfind("\"Unbekanntes", 0), 0u) << cut[0];
}


std::string Narrow(const std::wstring& wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(std::max(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())), 0)));
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::vector<HWND> ThreadWindows(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, [](HWND hwnd, LPARAM data) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, [](HWND hwnd, LPARAM data) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The dialog of `thread` with this caption (in the language in use), shown or not.
HWND DialogOf(DWORD thread, const char* caption) {
  for (HWND hwnd : ThreadWindows(thread))
    if (ClassOf(hwnd) == "#32770" && Narrow(TextOf(hwnd)) == wzk::Tr(caption)) return hwnd;
  return nullptr;
}

// The lines under the controls as the Win32 layer lays them out: each text
// given to the real window, the static that shows it found by its text, and
// the text wrapped there by DrawText in the static's font as the static wraps
// it. One line per text that would be cut.
class LinesUnderTheControls : public wzk::ui::DialogEvents {
 public:
  LinesUnderTheControls(wzk::ui::DialogWindow& window, const std::vector<std::string>& texts)
      : m_window(window), m_texts(texts) {}
  std::vector<std::string> cut;

  bool OnInitDialog() override {
    HWND dialog = DialogOf(GetCurrentThreadId(), wzk::ui::MainDialogTemplate().caption);
    if (!dialog) cut.push_back("no main window");
    for (const std::string& text : m_texts) {
      if (!dialog) break;
      m_window.SetFixedNotice(text);
      const std::wstring wide = Wide(text);
      HWND line = nullptr;
      for (HWND child : Children(dialog))
        if (ClassOf(child) == "Static" && TextOf(child) == wide) line = child;
      if (!line) {
        cut.push_back("no line shows \"" + text + "\"");
        continue;
      }
      const Measured m = Measure(line, wide);
      if (m.widest > m.client.right || m.wrapped > m.client.bottom)
        cut.push_back("\"" + text + "\" needs " + std::to_string(m.widest) + "x" + std::to_string(m.wrapped) +
                      " px, has " + std::to_string(m.client.right) + "x" + std::to_string(m.client.bottom));
    }
    m_window.EndDialog(0);
    return true;
  }
  void OnSysCommand(unsigned) override {}
  void OnCommand(int) override {}
  void OnClose() override {}
  void OnOK() override {}
  void OnCancel() override {}

 private:
  wzk::ui::DialogWindow& m_window;
  const std::vector<std::string>& m_texts;
};

std::vector<std::string> CutUnderTheControls(const std::vector<std::string>& texts) {
  wzk::ui::win32::Win32Platform platform;
  const auto window = platform.CreateDialogWindow(wzk::ui::MainDialogTemplate(), nullptr);
  LinesUnderTheControls lines(*window, texts);
  window->RunModal(lines);
  return lines.cut;
}

TEST_F(Win32Fit, TheLinesUnderTheControlsFitInEveryLanguage) {
  std::vector<std::string> names = wzk::CatalogNames();
  names.emplace_back("");
  for (const std::string& name : names) {
    ASSERT_TRUE(wzk::UseCatalog(name));
    for (const std::string& line : CutUnderTheControls(wzk::testing::LinesUnderTheControls(false))) {
      if (name == "en@pseudo")
        std::printf("a third longer does not fit: %s\n", line.c_str());
      else
        ADD_FAILURE() << (name.empty() ? "English" : name) << ": " << line;
    }
  }
}

// A line with a word longer than the window is wide is cut however the window grows.
TEST_F(Win32Fit, ALineMadeTooLongIsCaught) {
  wzk::UseCatalog("");
  const std::string word = "Firmwareaktualisierungsvorgangsunterbrechungswiederherstellungsanleitungsseite";
  const std::vector<std::string> cut = CutUnderTheControls({"Siehe " + word + " bitte.", "Kurz genug."});
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].rfind("\"Siehe " + word, 0), 0u) << cut[0];
}

// The Win32 windows run in the pseudo-locale through what an owner sees: the
// window with the notice, nothing found, other firmware, a refused newer
// firmware, a failed run and its line, a verified run, the system menu's item
// and the About box. Every text their windows show on the way came through a
// catalog, except the message box's own button, which the system labels in
// its own language.
class Win32PseudoRun : public Win32Fit {
 protected:
  using Clock = std::chrono::steady_clock;
  wzk::sim::SimBus sim;
  wzk::testing::FastReads reads{sim};
  wzk::ui::win32::Win32Platform platform;
  std::thread ui;
  std::atomic<DWORD> uiThread{0};
  std::atomic<bool> ended{false};
  std::map<std::string, std::string> seen;  // every text shown, and at which step

  HWND Main() const { return uiThread ? DialogOf(uiThread, wzk::ui::MainDialogTemplate().caption) : nullptr; }
  HWND About() const { return uiThread ? DialogOf(uiThread, wzk::ui::AboutDialogTemplate().caption) : nullptr; }
  // A message box: a dialog of the UI thread that is neither of the program's own.
  HWND MessageBoxShown() const {
    if (!uiThread) return nullptr;
    for (HWND hwnd : ThreadWindows(uiThread))
      if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770" && hwnd != Main() && hwnd != About()) return hwnd;
    return nullptr;
  }
  std::string Field(int id) const { return Main() ? Narrow(TextOf(GetDlgItem(Main(), id))) : ""; }
  bool Updatable() const { return Main() && IsWindowEnabled(GetDlgItem(Main(), wzk::ui::ID_UPDATE_BUTTON)); }
  // The line under the controls (the one static the template does not have).
  std::string Lines() const {
    if (!Main()) return "";
    std::string lines;
    for (HWND child : Children(Main()))
      if (GetDlgCtrlID(child) != 0xFFFF && ClassOf(child) == "Static" && IsWindowVisible(child))
        lines = Narrow(TextOf(child));
    return lines;
  }

  // Every text the application's windows show now.
  void Look(const std::string& step) {
    auto add = [&](const std::wstring& text) {
      if (!text.empty()) seen[Narrow(text)] = step;
    };
    for (HWND top : ThreadWindows(uiThread)) {
      if (!IsWindowVisible(top)) continue;
      add(TextOf(top));
      const bool box = top != Main() && top != About();
      for (HWND child : Children(top)) {
        if (!IsWindowVisible(child)) continue;
        const std::string kind = ClassOf(child);
        if (box && kind == "Button") continue;  // the system's own
        const auto style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
        if (kind == "Static" && (style & SS_TYPEMASK) == SS_ICON) continue;  // its "text" names the icon
        if (kind == "Static" || kind == "Button" || kind == "Edit") add(TextOf(child));
      }
    }
    if (HWND main = Main()) {
      HMENU menu = GetSystemMenu(main, FALSE);
      wchar_t item[128] = {};
      if (menu && GetMenuStringW(menu, wzk::ui::ABOUT_COMMAND, item, 128, MF_BYCOMMAND) > 0) add(item);
    }
  }
  // Waits for `until` (at most ten seconds), then looks; false if it never came.
  bool LookWhen(const std::string& step, const std::function<bool()>& until) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!until()) {
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting for: " << step;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Look(step);
    return true;
  }
  bool Answer() {
    HWND box = MessageBoxShown();
    if (!box) return false;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return LookWhen("the box gone", [&] { return !MessageBoxShown(); });
  }
  void ClickUpdate() {
    PostMessageW(Main(), WM_COMMAND, MAKEWPARAM(wzk::ui::ID_UPDATE_BUTTON, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(Main(), wzk::ui::ID_UPDATE_BUTTON)));
  }
  void TearDown() override {
    // Whatever is showing is ended, so that the application's thread returns.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ui.joinable() && !ended && Clock::now() < deadline) {
      if (HWND box = MessageBoxShown()) PostMessageW(box, WM_COMMAND, IDOK, 0);
      if (HWND about = About()) PostMessageW(about, WM_COMMAND, IDOK, 0);
      if (HWND main = Main()) PostMessageW(main, WM_CLOSE, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ui.joinable()) ui.join();
    Win32Fit::TearDown();
  }
};

TEST_F(Win32PseudoRun, NoTextAnyWindowShowsEscapesTheCatalogs) {
  using wzk::Tr;
  ASSERT_TRUE(wzk::UseCatalog("en@pseudo"));
  ui = std::thread([this] {
    uiThread = GetCurrentThreadId();
    wzk::ui::CUpdateFirmwareApp app(platform, reads, wzk::CarriedFirmware(), wzk::testing::FAST);
    app.SetNotice(wzk::STANDIN_NOTICE);
    EXPECT_FALSE(app.InitInstance());
    ended = true;
  });
  // Each step waits for the window's state, not for a text: a text that
  // escaped the catalogs is then seen and said rather than waited for.
  const auto twoLines = [&] {
    const std::string lines = Lines();
    return std::count(lines.begin(), lines.end(), '\n') == 1;
  };
  ASSERT_TRUE(LookWhen("opened", twoLines));
  auto other = std::make_shared<wzk::sim::SimOtherFirmware>();
  sim.Plug(other);
  ASSERT_TRUE(LookWhen("other firmware", [&] { return !Field(wzk::ui::ID_DEVICE_FIELD).empty(); }));
  sim.Unplug(*other);
  ASSERT_TRUE(LookWhen("gone", [&] { return Field(wzk::ui::ID_DEVICE_FIELD).empty(); }));

  auto newer = std::make_shared<wzk::sim::SimLoader>(0x0300);
  sim.Plug(newer);
  ASSERT_TRUE(LookWhen("identified", [&] { return Updatable(); }));
  ClickUpdate();
  ASSERT_TRUE(LookWhen("refused", [&] { return MessageBoxShown() != nullptr; }));
  ASSERT_TRUE(Answer());
  ASSERT_TRUE(LookWhen("nothing written", twoLines));
  sim.Unplug(*newer);

  auto failing = std::make_shared<wzk::sim::SimLoader>(0x0221);
  sim.Plug(failing);
  ASSERT_TRUE(LookWhen("identified", [&] { return Updatable() && Field(wzk::ui::ID_DEVICE_FIELD) == "wzk6804"; }));
  failing->SetFaults({.failWrites = {30, 31, 32, 33, 34, 35}});
  ClickUpdate();
  ASSERT_TRUE(LookWhen("failed", [&] { return MessageBoxShown() != nullptr; }));
  ASSERT_TRUE(Answer());
  // The stand-in's notice and, under it, what the run left.
  ASSERT_TRUE(LookWhen("what the failed run left", twoLines));
  sim.Unplug(*failing);

  auto older = std::make_shared<wzk::sim::SimLoader>(0x0221);
  sim.Plug(older);
  ASSERT_TRUE(LookWhen("identified", [&] { return Updatable(); }));
  ClickUpdate();
  ASSERT_TRUE(LookWhen("verified", [&] { return MessageBoxShown() != nullptr; }));
  ASSERT_TRUE(Answer());

  PostMessageW(Main(), WM_SYSCOMMAND, wzk::ui::ABOUT_COMMAND, 0);
  ASSERT_TRUE(LookWhen("the About box", [&] { return About() && IsWindowVisible(About()); }));
  PostMessageW(About(), WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(LookWhen("the About box gone", [&] { return !About(); }));
  PostMessageW(Main(), WM_CLOSE, 0, 0);
  ui.join();

  for (const auto& [text, step] : seen)
    for (const std::string& line : wzk::testing::EscapedLines(text))
      ADD_FAILURE() << step << ": \"" << line << "\" escapes the catalogs";
  // The run reached what it is there to look at.
  wzk::testing::ExpectThePseudoRunReachedItsTexts(seen);
}

}  // namespace
