// The real Win32 windows under Wine: the application runs on a thread of this
// process with the simulated controller, and the test drives it from another
// thread the way a user or another program would, by finding its windows and
// posting messages to them. Everything is looked at from inside the process,
// where the system menu and dialog units can be read.

#include <windows.h>
// clang-format off
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "resource_ids.h"
#include "app/update/shutdown_gate_windows.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/window_scenarios.h"
#include "support/window_test_timings.h"
#include "system/execution_state_windows.h"
#include "system/shutdown_block_windows.h"
#include "ui/dialog_template.h"
#include "ui/update_firmware_app.h"
#include "ui/win32/win32_dialog_template.h"
#include "ui/win32/win32_platform.h"

namespace wzk::ui {
namespace {

using namespace std::chrono_literals;
using sim::SimBus;
using sim::SimLoader;

using wzk::testing::FAST;
using wzk::testing::FastReads;
// Under Wine a window appears, or a message goes round, well within this.
constexpr std::chrono::milliseconds UI_LIMIT{5000};

// ---- looking at windows -----------------------------------------------------

std::string Text(HWND hwnd) {
  const int length = GetWindowTextLengthA(hwnd);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  const int copied = GetWindowTextA(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return name;
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)); }

bool SameClass(HWND hwnd, const char* name) { return lstrcmpiA(ClassOf(hwnd).c_str(), name) == 0; }

// The dialog (class #32770) of `thread` with `caption`, or nullptr.
HWND ThreadDialog(DWORD thread, const std::string& caption) {
  struct Search {
    const std::string& caption;
    HWND found;
  } search{caption, nullptr};
  EnumThreadWindows(
      thread,
      [](HWND hwnd, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (!IsWindowVisible(hwnd) || !SameClass(hwnd, "#32770") || Text(hwnd) != s->caption) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(
      parent,
      [](HWND hwnd, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// The child control of `dialog` that the template entry stands for.
HWND ControlOf(HWND dialog, const ControlTemplate& c) {
  if (c.id != ID_NONE) return GetDlgItem(dialog, c.id);
  for (HWND child : Children(dialog)) {
    if (GetDlgCtrlID(child) != 0xFFFF) continue;
    if (c.kind == ControlKind::ICON ? (Style(child) & SS_TYPEMASK) == SS_ICON
                                    : Text(child) == c.text)
      return child;
  }
  return nullptr;
}

// A control's rectangle in its dialog's client coordinates.
RECT ClientRect(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// What the dialog manager makes of a rectangle in dialog units, with the
// dialog's own font: it converts the position and the size each on its own,
// so the far edge is not simply x + width converted.
RECT Pixels(HWND dialog, int x, int y, int width, int height) {
  RECT position{x, y, x, y};
  RECT size{0, 0, width, height};
  MapDialogRect(dialog, &position);
  MapDialogRect(dialog, &size);
  return {position.left, position.top, position.left + size.right, position.top + size.bottom};
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = UI_LIMIT) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Every control of the template sits where its dialog units put it, with its
// class and its text.
// `lineBelow`: a line under the template's area makes the window taller.
void ExpectLaidOutAsTemplate(HWND dialog, const DialogTemplate& t, bool lineBelow = false) {
  RECT client{};
  GetClientRect(dialog, &client);
  const RECT area = Pixels(dialog, 0, 0, t.width, t.height);
  if (lineBelow) {
    EXPECT_EQ(client.right, area.right) << t.caption;
    EXPECT_GT(client.bottom, area.bottom) << t.caption;
  } else {
    EXPECT_EQ(Describe(client), Describe(area)) << t.caption;
  }
  for (const ControlTemplate& c : t.controls) {
    const std::string name = std::string(t.caption) + " control " + std::to_string(c.id) + " \"" + c.text + "\"";
    HWND control = ControlOf(dialog, c);
    ASSERT_NE(control, nullptr) << name;
    const RECT expected = Pixels(dialog, c.x, c.y, c.width, c.height);
    const RECT actual = ClientRect(dialog, control);
    if (c.kind == ControlKind::ICON) {  // an icon static takes the icon's size
      EXPECT_EQ(actual.left, expected.left) << name;
      EXPECT_EQ(actual.top, expected.top) << name;
    } else {
      EXPECT_EQ(Describe(actual), Describe(expected)) << name;
      if (c.kind != ControlKind::EDIT) {  // the fields get their texts later
        EXPECT_EQ(Text(control), c.text) << name;
      }
    }
  }
}

// ---- the application on its own thread ----------------------------------------

// Holds the UI thread's first write to a controller until released, so that
// input can be queued while an update is known to be under way.
class HeldUpdateBus : public HidBus {
 public:
  explicit HeldUpdateBus(HidBus& bus) : m_bus(bus) {}
  void HoldThread(DWORD thread) { m_heldThread = thread; }
  bool WaitUntilHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, UI_LIMIT, [&] { return m_held; });
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override {
    m_bus.EachMatch(vendorId, productId, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
      std::unique_ptr<HidPort> held = std::make_unique<Port>(*this, std::move(port));
      return take(path, held);
    });
  }

 private:
  class Port : public HidPort {
   public:
    Port(HeldUpdateBus& bus, std::unique_ptr<HidPort> port) : m_owner(bus), m_port(std::move(port)) {}
    bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
      return m_port->GetAttributes(vendorId, productId);
    }
    TransferResult Write(const Report& report) override {
      if (GetCurrentThreadId() == m_owner.m_heldThread) m_owner.Hold();
      return m_port->Write(report);
    }
    TransferResult Read(Report& report, std::chrono::milliseconds limit) override {
      return m_port->Read(report, limit);
    }

   private:
    HeldUpdateBus& m_owner;
    std::unique_ptr<HidPort> m_port;
  };
  void Hold() {
    std::unique_lock lock(m_mutex);
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_released; });
  }

  HidBus& m_bus;
  std::atomic<DWORD> m_heldThread{0};
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

// What the run guards asked of Windows, in order, from whichever thread.
class GuardCalls {
 public:
  static void Add(std::string call) {
    std::lock_guard lock(s_mutex);
    s_calls.push_back(std::move(call));
  }
  static std::vector<std::string> Taken() {
    std::lock_guard lock(s_mutex);
    return s_calls;
  }
  static EXECUTION_STATE WINAPI SetState(EXECUTION_STATE state) {
    char text[32];
    std::snprintf(text, sizeof text, "state %08lX", static_cast<unsigned long>(state));
    Add(text);
    return ES_CONTINUOUS;
  }
  static BOOL WINAPI CreateReason(HWND window, LPCWSTR reason) {
    s_reasonWindow = window;
    Add(std::wstring(reason) == L"Updating the controller's firmware" ? "reason shown" : "another reason");
    return TRUE;
  }
  static BOOL WINAPI DestroyReason(HWND window) {
    Add(window == s_reasonWindow ? "reason withdrawn" : "reason withdrawn from another window");
    return TRUE;
  }

 private:
  static inline std::mutex s_mutex;
  static inline std::vector<std::string> s_calls;
  static inline std::atomic<HWND> s_reasonWindow{nullptr};
};

class Win32WindowTest : public ::testing::Test {
 protected:
  ShutdownBlock shutdownBlock{{&GuardCalls::CreateReason, &GuardCalls::DestroyReason}};
  ShutdownGate endSession{shutdownBlock};
  win32::Win32Platform platform{GetModuleHandleA(nullptr), &endSession};
  RunGuard* runGuard = nullptr;  // given to the application, if a test sets one
  SimBus sim;
  FastReads fastReads{sim};
  HeldUpdateBus bus{fastReads};
  std::thread ui;
  std::atomic<DWORD> uiThread{0};
  std::atomic<bool> ended{false};
  HWND main = nullptr;
  std::string notice;  // the application's fixed line, when a test wants one

  void Start(DialogTimings timings = FAST) {
    ended = false;
    ui = std::thread([this, timings] {
      uiThread = GetCurrentThreadId();
      CUpdateFirmwareApp app(platform, bus, CarriedFirmware(), timings, runGuard);
      app.SetNotice(notice);
      EXPECT_FALSE(app.InitInstance()) << "the process ends when the window does";
      ended = true;
    });
    // Initialised once the File Version field has its text.
    ASSERT_TRUE(WaitFor([&] {
      main = uiThread ? ThreadDialog(uiThread, MainDialogTemplate().caption) : nullptr;
      return main && Text(Item(ID_FILE_VERSION_FIELD)) == "V2.23";
    }));
  }
  // Ends the application whatever is showing, and waits for its thread.
  void Stop() {
    if (!ui.joinable()) return;
    if (!main) WaitFor([&] { return (main = ThreadDialog(uiThread, MainDialogTemplate().caption)) != nullptr; });
    WaitFor([&] {
      for (const char* box : {"OK", "Error", "About"})
        if (HWND b = ThreadDialog(uiThread, box)) PostMessageA(b, WM_COMMAND, IDOK, 0);
      PostMessageA(main, WM_CLOSE, 0, 0);
      return ended.load();
    });
    ui.join();
  }
  void TearDown() override {
    bus.Release();
    Stop();
  }

  HWND Item(int id) const { return GetDlgItem(main, id); }
  std::shared_ptr<SimLoader> PlugLoader(std::uint32_t version = 0x0221) {
    auto loader = std::make_shared<SimLoader>(version);
    sim.Plug(loader);
    return loader;
  }
  bool Identified() {
    return WaitFor([&] {
      return Text(Item(ID_DEVICE_FIELD)) == "wzk6804" && IsWindowEnabled(Item(ID_UPDATE_BUTTON));
    });
  }
};

TEST_F(Win32WindowTest, MainWindowIsBuiltFromTemplate102) {
  Start();
  EXPECT_EQ(Text(main), "wzk6804 firmware update");
  const DWORD style = Style(main);
  for (DWORD bit : std::initializer_list<DWORD>{WS_POPUP, WS_CAPTION, WS_SYSMENU, WS_MINIMIZEBOX, WS_VISIBLE})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0u);
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongA(main, GWL_EXSTYLE));
  EXPECT_EQ(exStyle & WS_EX_APPWINDOW, WS_EX_APPWINDOW) << "on the task bar";
  EXPECT_EQ(exStyle & WS_EX_DLGMODALFRAME, WS_EX_DLGMODALFRAME) << "modal frame";
  EXPECT_EQ(GetWindow(main, GW_OWNER), nullptr);
  ExpectLaidOutAsTemplate(main, MainDialogTemplate(), true);  // with the line that says what to do

  // The controls with IDs, their classes and the styles that matter to a user.
  constexpr DWORD FIELD = ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP;
  struct Expected {
    int id;
    const char* className;
    DWORD styles;
    DWORD absent;
  };
  for (const Expected& e : {Expected{1000, "Button", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, BS_DEFPUSHBUTTON},
                            Expected{1008, "Edit", FIELD | ES_CENTER, ES_RIGHT},
                            Expected{1010, "Edit", FIELD | ES_CENTER, ES_RIGHT},
                            Expected{1014, "Edit", FIELD, ES_CENTER | ES_RIGHT},
                            Expected{1017, PROGRESS_CLASSA, PBS_SMOOTH, PBS_VERTICAL}}) {
    HWND item = Item(e.id);
    ASSERT_NE(item, nullptr) << e.id;
    EXPECT_TRUE(SameClass(item, e.className)) << e.id << " is " << ClassOf(item);
    const DWORD s = Style(item);
    EXPECT_EQ(s & e.styles, e.styles) << e.id;
    EXPECT_EQ(s & e.absent, 0u) << e.id;
    if (SameClass(item, "Edit")) {
      // Bordered; the dialog manager may trade WS_BORDER for a 3-D edge. (The
      // progress bar drops WS_BORDER and draws its own edge: the template test
      // below checks that it was asked for.)
      const DWORD edge = static_cast<DWORD>(GetWindowLongA(item, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE;
      EXPECT_TRUE((s & WS_BORDER) || edge) << e.id;
    }
  }
}

// The styles the in-memory template gives each control, before the controls
// adjust their own (both dialogs, in template order).
TEST(Win32DialogTemplateTest, ControlsGetTheirClassesStylesAndStates) {
  constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
  constexpr DWORD FIELD = CHILD | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  const DWORD main[] = {
      CHILD | BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED,  // Update
      CHILD | BS_GROUPBOX,                               // Device Information:
      CHILD | BS_GROUPBOX,                               // File Information:
      CHILD | SS_LEFT | WS_GROUP,                        // Device Version:
      FIELD | ES_CENTER,                                 // 1008
      CHILD | SS_LEFT | WS_GROUP,                        // File Version:
      FIELD | ES_CENTER,                                 // 1010
      CHILD | SS_LEFT | WS_GROUP,                        // Device:
      FIELD | ES_LEFT,                                   // 1014
      CHILD | BS_GROUPBOX,                               // Update Progress
      CHILD | PBS_SMOOTH | WS_BORDER,                    // 1017
  };
  const DWORD about[] = {CHILD | SS_LEFT, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, CHILD | SS_ICON};
  const auto expect = [](const DialogTemplate& t, std::span<const DWORD> styles) {
    ASSERT_EQ(t.controls.size(), styles.size());
    for (std::size_t i = 0; i < styles.size(); ++i)
      EXPECT_EQ(win32::Win32DialogTemplate::ControlStyle(t.controls[i]), styles[i]) << t.caption << " " << i;
  };
  expect(MainDialogTemplate(), main);
  expect(AboutDialogTemplate(), about);
  EXPECT_EQ(win32::Win32DialogTemplate::DialogStyle(MainDialogTemplate()),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | WS_MINIMIZEBOX | DS_MODALFRAME | WS_VISIBLE));
  EXPECT_EQ(win32::Win32DialogTemplate::DialogExStyle(MainDialogTemplate()), static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(win32::Win32DialogTemplate::DialogStyle(AboutDialogTemplate()),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT));
  EXPECT_EQ(win32::Win32DialogTemplate::DialogExStyle(AboutDialogTemplate()), 0u);
}

TEST_F(Win32WindowTest, StartsEmptyWithTheCarriedVersionTheIconsAndTheAboutItem) {
  Start();
  EXPECT_EQ(Text(Item(ID_DEVICE_FIELD)), "");
  EXPECT_EQ(Text(Item(ID_DEVICE_VERSION_FIELD)), "");
  EXPECT_EQ(Text(Item(ID_FILE_VERSION_FIELD)), "V2.23");
  EXPECT_FALSE(IsWindowEnabled(Item(ID_UPDATE_BUTTON)));
  EXPECT_EQ(SendMessageA(Item(ID_PROGRESS_BAR), PBM_GETPOS, 0, 0), 0);

  HMENU menu = GetSystemMenu(main, FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_TRUE(GetMenuState(menu, static_cast<UINT>(count - 2), MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), 16u);
  char item[32] = {};
  GetMenuStringA(menu, static_cast<UINT>(count - 1), item, sizeof item, MF_BYPOSITION);
  EXPECT_STREQ(item, "&About.");

  const auto icon = reinterpret_cast<HICON>(
      SendMessageA(main, WM_QUERYDRAGICON, 0, 0));
  EXPECT_EQ(icon, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_WZK_APP)));
  EXPECT_NE(SendMessageA(main, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageA(main, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(Win32WindowTest, UpdateRunsToItsMessageAndInputMeanwhileIsThrownAway) {
  Start();
  auto loader = PlugLoader(0x0221);
  ASSERT_TRUE(Identified());
  EXPECT_EQ(Text(Item(ID_DEVICE_VERSION_FIELD)), "V2.21");

  bus.HoldThread(uiThread);
  PostMessageA(Item(ID_UPDATE_BUTTON), BM_CLICK, 0, 0);
  ASSERT_TRUE(bus.WaitUntilHeld()) << "the click started an update";
  // Queued while the update runs: each of these would start something or end the window.
  PostMessageA(Item(ID_UPDATE_BUTTON), BM_CLICK, 0, 0);
  PostMessageA(main, WM_COMMAND, ID_UPDATE_BUTTON, 0);
  PostMessageA(main, WM_CLOSE, 0, 0);
  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageA(main, WM_SYSCOMMAND, ABOUT_COMMAND, 0);
  PostMessageA(main, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
  bus.Release();

  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ThreadDialog(uiThread, "OK")) != nullptr; }, 10s));
  EXPECT_EQ(GetWindow(box, GW_OWNER), main);
  EXPECT_FALSE(IsWindowEnabled(main)) << "the box is modal over the window";
  std::string text;
  for (HWND child : Children(box))
    if (SameClass(child, "Static") && !Text(child).empty()) text = Text(child);
  EXPECT_EQ(text, "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223");
  EXPECT_EQ(SendMessageA(Item(ID_PROGRESS_BAR), PBM_GETPOS, 0, 0), 57);
  EXPECT_EQ(Text(Item(ID_DEVICE_VERSION_FIELD)), "V2.23");

  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(ended) << "the close requests during the run did not end the window";
  EXPECT_TRUE(IsWindowEnabled(main));
  EXPECT_EQ(ThreadDialog(uiThread, "OK"), nullptr) << "no second update";
  EXPECT_EQ(ThreadDialog(uiThread, "About"), nullptr);
  for (std::uint32_t block = 0; block < BLOCK_COUNT; ++block) EXPECT_EQ(loader->Erases(block), 1) << block;
  EXPECT_TRUE(loader->Misuse().empty());
}

// A key pressed or let go on the keyboard, as the system delivers it to the
// window with the focus.
void InjectKey(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
}

// Shift on the UI thread (1 down, 0 up, -1 not seen yet) as it last took a
// WM_NULL from its queue, and as it took a click: what the click's handler
// then reads.
std::atomic<int> g_shiftOnUi{-1};
std::atomic<int> g_shiftAtClick{-1};
LRESULT CALLBACK NoteShiftOnUi(int code, WPARAM removed, LPARAM message) {
  const MSG* m = reinterpret_cast<const MSG*>(message);
  if (code >= 0 && removed == PM_REMOVE && (m->message == WM_NULL || m->message == BM_CLICK))
    (m->message == WM_NULL ? g_shiftOnUi : g_shiftAtClick) = (GetKeyState(VK_LSHIFT) & 0x8000) ? 1 : 0;
  return CallNextHookEx(nullptr, code, removed, message);
}

// Shift belongs to the click: a key pressed or let go while the click is being
// handled (its hand-over wait pumps messages, key messages among them) does not
// change what the version guard sees.
TEST_F(Win32WindowTest, ShiftIsTakenWhenTheClickIsDispatched) {
  Start({.monitor = FAST.monitor, .handOverWait = 100ms, .closePoll = 5ms});
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; })) << "keys go to the active window";
  auto loader = PlugLoader(0x0300);
  ASSERT_TRUE(Identified());
  const struct {
    const char* name;
    bool shiftAtClick;  // and the other way round 20 ms later
    const char* caption;
    int written;  // blocks 0 written so far
  } CASES[] = {{"Shift pressed 20 ms after a plain click", false, "Error", 0},
               {"Shift let go 20 ms after a Shift-click", true, "OK", 1}};
  HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &NoteShiftOnUi, nullptr, uiThread);
  ASSERT_NE(hook, nullptr);
  // Shift as the UI thread holds it now, asked through its own queue.
  const auto shiftOnUi = [&] {
    g_shiftOnUi = -1;
    PostMessageA(main, WM_NULL, 0, 0);
    return WaitFor([&] { return g_shiftOnUi != -1; }) && g_shiftOnUi == 1;
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    if (c.shiftAtClick) {
      // Taken in by the idle window before the click. When the window gains
      // the X server's focus (again, here, as the last case's box closed)
      // Wine sets the modifiers from the server's own keyboard, where Shift
      // is up, without a key message; on a loaded machine that can come after
      // the press, which is then made again.
      bool held = false;
      for (int tries = 0; tries < 10 && !held; ++tries) {
        InjectKey(VK_LSHIFT, true);
        held = WaitFor(shiftOnUi);
        for (int i = 0; held && i < 10; ++i) {
          std::this_thread::sleep_for(50ms);
          held = shiftOnUi();
        }
      }
      ASSERT_TRUE(held) << "the window never kept the Shift press";
    }
    g_shiftAtClick = -1;
    PostMessageA(Item(ID_UPDATE_BUTTON), BM_CLICK, 0, 0);
    std::thread keys([&] {
      std::this_thread::sleep_for(20ms);
      InjectKey(VK_LSHIFT, !c.shiftAtClick);
    });
    keys.join();
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      return (box = ThreadDialog(uiThread, "OK")) != nullptr || (box = ThreadDialog(uiThread, "Error")) != nullptr;
    }, 10s));
    EXPECT_EQ(g_shiftAtClick, c.shiftAtClick ? 1 : 0) << "Shift on the UI thread as it took the click";
    EXPECT_EQ(Text(box), c.caption);
    EXPECT_EQ(loader->Programs(0), c.written);
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
    InjectKey(VK_LSHIFT, false);
  }
  UnhookWindowsHookEx(hook);
}

// Windows asks the main window before a log-off or shutdown; during a run the
// answer is no and the reason stands on the window, and the thread keeps the
// system awake. Before and after a run nothing is held back.
TEST_F(Win32WindowTest, NoSleepOrEndOfSessionWhileARunWrites) {
  ExecutionStateGuard awake(&GuardCalls::SetState);
  RunGuards guards{&awake, &shutdownBlock};
  runGuard = &guards;
  Start();
  auto loader = PlugLoader(0x0221);
  ASSERT_TRUE(Identified());
  const auto mayEndSession = [&] {
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer), 0);
    return answer != 0;
  };
  EXPECT_TRUE(mayEndSession()) << "before a run";
  EXPECT_TRUE(GuardCalls::Taken().empty());

  loader->SetLatency(1ms);  // a run long enough to be asked during it
  PostMessageA(Item(ID_UPDATE_BUTTON), BM_CLICK, 0, 0);
  std::optional<bool> duringRun;
  std::vector<std::string> callsDuringRun;
  ASSERT_TRUE(WaitFor([&] {
    DWORD_PTR pos = 0;
    SendMessageTimeoutA(Item(ID_PROGRESS_BAR), PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &pos);
    if (pos < 1 || pos > 50) return false;
    duringRun = mayEndSession();
    callsDuringRun = GuardCalls::Taken();
    return true;
  }, 20s)) << "the run was never seen between its first and last blocks";
  EXPECT_EQ(duringRun, false);
  EXPECT_EQ(callsDuringRun, (std::vector<std::string>{"state 80000001", "reason shown"}));

  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ThreadDialog(uiThread, "OK")) != nullptr; }, 20s));
  EXPECT_TRUE(mayEndSession()) << "while the outcome is shown";
  EXPECT_EQ(GuardCalls::Taken(),
            (std::vector<std::string>{"state 80000001", "reason shown", "reason withdrawn", "state 80000000"}));
}

TEST_F(Win32WindowTest, SystemCommands0x10To0x1FOpenTheAboutBoxOverTheRunningWindow) {
  Start();
  // The About box ends with its OK button, its close box or Esc.
  struct Dismissal {
    UINT message;
    WPARAM wParam;
  };
  const Dismissal dismissals[] = {{BM_CLICK, 0}, {WM_CLOSE, 0}, {WM_SYSCOMMAND, SC_CLOSE}, {WM_KEYDOWN, VK_ESCAPE}};
  for (unsigned command = 0x0010; command <= 0x001F; ++command) {
    SCOPED_TRACE(command);
    PostMessageA(main, WM_SYSCOMMAND, command, 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = ThreadDialog(uiThread, "About")) != nullptr; }));
    EXPECT_EQ(GetWindow(about, GW_OWNER), main);
    EXPECT_FALSE(IsWindowEnabled(main));
    if (command == 0x0010) {
      ExpectLaidOutAsTemplate(about, AboutDialogTemplate());
      HWND ok = GetDlgItem(about, IDOK);
      EXPECT_EQ(Style(ok) & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
      HWND icon = ControlOf(about, AboutDialogTemplate().controls[2]);
      EXPECT_NE(SendMessageA(icon, STM_GETICON, 0, 0), 0) << "icon 128 shown";
      // Over a running monitor: the scenario TheAboutBoxFromSystemCommand0x10IsModalOverARunningMonitor.
    }
    const Dismissal& d = dismissals[command % std::size(dismissals)];
    PostMessageA(d.message == BM_CLICK ? GetDlgItem(about, IDOK) : about, d.message, d.wParam, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    EXPECT_TRUE(IsWindowEnabled(main));
  }
  EXPECT_FALSE(ended);
}

TEST_F(Win32WindowTest, OtherSystemCommandsGetTheDefaultHandling) {
  Start();
  // Minimising a window the system is still showing for the first time may be undone by that show.
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == main; })) << "shown and active";
  // Wine without a window manager now and then loses the first minimise of a
  // fresh window to its own activation; ask again, a few times at most.
  bool iconic = false;
  for (int attempt = 0; attempt < 5 && !iconic; ++attempt) {
    PostMessageA(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    iconic = WaitFor([&] { return IsIconic(main) != FALSE; }, 1000ms);
  }
  ASSERT_TRUE(iconic);
  RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);  // painted as the icon now
  PostMessageA(main, WM_SYSCOMMAND, SC_RESTORE, 0);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(main) == FALSE; }));
  EXPECT_FALSE(ended);
  EXPECT_EQ(ThreadDialog(uiThread, "About"), nullptr);
}

// The window scenarios every layer runs (support/window_scenarios.h), on
// Win32: driven from another thread by posted messages, places as the dialog
// manager converts the template's units with the dialog's font.
class Win32MainWindow : public wzk::testing::MainWindowView {
 public:
  using PixelRect = wzk::testing::PixelRect;
  Win32MainWindow(const HWND& main, const std::atomic<DWORD>& uiThread) : m_main(main), m_uiThread(uiThread) {}
  static std::vector<std::string> Ways() { return {"close box", "close message", "Esc", "Enter", "cancel command"}; }
  std::string Field(int id) override { return Text(GetDlgItem(m_main, id)); }
  bool Enabled(int id) override { return IsWindowEnabled(GetDlgItem(m_main, id)) != FALSE; }
  std::vector<std::string> EndWays() const override { return Ways(); }
  void End(const std::string& way) override {
    if (way == "close box") PostMessageA(m_main, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (way == "close message") PostMessageA(m_main, WM_CLOSE, 0, 0);
    if (way == "Esc") PostMessageA(m_main, WM_KEYDOWN, VK_ESCAPE, 0);
    if (way == "Enter") PostMessageA(m_main, WM_KEYDOWN, VK_RETURN, 0);
    if (way == "cancel command") PostMessageA(m_main, WM_COMMAND, IDCANCEL, 0);
  }
  static std::vector<std::string> OpenAboutWays() { return {"system command 0x10"}; }
  std::vector<std::string> AboutWays() const override { return OpenAboutWays(); }
  void OpenAbout(const std::string&) override { PostMessageA(m_main, WM_SYSCOMMAND, ABOUT_COMMAND, 0); }
  bool AboutShown() override { return ThreadDialog(m_uiThread, "About") != nullptr; }
  void DismissAbout() override {
    if (HWND about = ThreadDialog(m_uiThread, "About")) PostMessageA(GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
  }
  // A posted click reaches the button of a window the box has disabled, as
  // no user's click does.
  bool ClickUpdateAsAUser() override { return false; }
  bool MessageShown() override {
    return ThreadDialog(m_uiThread, "OK") != nullptr || ThreadDialog(m_uiThread, "Error") != nullptr;
  }
  // The messages' round trips through Wine's server.
  std::chrono::milliseconds EndSlack() const override { return 150ms; }
  std::optional<PixelRect> NoticePlace(const std::string& text) override {
    for (HWND child : Children(m_main))
      if (SameClass(child, "Static") && IsWindowVisible(child) && Text(child) == text) return Of(ClientRect(m_main, child));
    return std::nullopt;
  }
  bool HasGeometry() const override { return true; }
  PixelRect Client() override {
    RECT client{};
    GetClientRect(m_main, &client);
    return Of(client);
  }
  PixelRect Pixels(int x, int y, int width, int height) override {
    return Of(::wzk::ui::Pixels(m_main, x, y, width, height));
  }
  std::optional<PixelRect> Place(const ControlTemplate& c) override {
    HWND control = ControlOf(m_main, c);
    if (!control) return std::nullopt;
    return Of(ClientRect(m_main, control));
  }
  int LineHeight() override { return ::wzk::ui::Pixels(m_main, 0, 0, 0, 8).bottom; }
  bool FixedSize() override { return (Style(m_main) & WS_THICKFRAME) == 0; }

 private:
  static PixelRect Of(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }
  const HWND& m_main;
  const std::atomic<DWORD>& m_uiThread;
};

class Win32ScenarioTest : public Win32WindowTest, public ::testing::WithParamInterface<wzk::testing::WindowScenario> {};

TEST_P(Win32ScenarioTest, Runs) {
  const wzk::testing::WindowScenario& scenario = GetParam();
  notice = scenario.notice;
  Win32MainWindow window(main, uiThread);
  wzk::testing::ScenarioRun run;
  scenario.script(run, window, sim);
  Start(scenario.timings);
  if (!wzk::testing::RunStepsBlocking(run)) return;  // TearDown ends the window
  if (run.endsTheWindow) {
    ASSERT_TRUE(WaitFor([&] { return ended.load(); })) << "the window ended";
    ui.join();
    EXPECT_FALSE(IsWindow(main));
  } else {
    Stop();
  }
  for (const auto& check : run.afterwards) check();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Win32ScenarioTest,
                         ::testing::ValuesIn(wzk::testing::MainWindowScenarios(Win32MainWindow::Ways(), Win32MainWindow::OpenAboutWays())),
                         wzk::testing::ScenarioName);

}  // namespace
}  // namespace wzk::ui
