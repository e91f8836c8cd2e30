// Every text of the Win32 windows in every compiled-in language fits its
// control as the dialog manager lays it out: the dialog made from the
// template with its font, each control's text measured with
// GetTextExtentPoint32 (wrapped statics with DrawText) in the control's own
// font, against the room the control gives it.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "i18n/tr.h"
#include "i18n/tr_table.h"
#include "monitor/device_monitor.h"
#include "ui/dialog_template.h"
#include "ui/win32/win32_dialog_template.h"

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

}  // namespace
