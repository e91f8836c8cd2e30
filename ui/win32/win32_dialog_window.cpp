#include "ui/win32/win32_dialog_window.h"

#include <commctrl.h>

#include <string>
#include <utility>

namespace wzk::ui::win32 {
namespace {

// What a user does to a window: keys, mouse, the frame's buttons, and the
// clicks and close requests that other programs (or tests) post instead.
// While a handler waits these are thrown away, not kept for later.
bool IsInput(const MSG& msg) {
  const UINT m = msg.message;
  if (m >= WM_KEYFIRST && m <= WM_KEYLAST) return true;
  if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) return true;
  if (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) return true;
  return m == WM_SYSCOMMAND || m == WM_CLOSE || m == WM_COMMAND || m == BM_CLICK;
}

// The message that says "changes are posted"; private to the window.
constexpr UINT WAKE_MESSAGE = WM_APP + 1;

// The fixed notice under the template's controls: its control ID, and the
// space around it in dialog units.
constexpr int NOTICE_ID = 0x7F00;
constexpr int NOTICE_MARGIN = 4;

// A key counts as down when any bit of the high byte of its state is set.
bool KeyDown(int key) { return (static_cast<unsigned short>(GetKeyState(key)) & 0xFF00) != 0; }

// The program's UTF-8 texts for the wide calls, which show any script on
// any Windows whatever its code page.
std::wstring Wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

LPARAM PackRange(int low, int high) {
  return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(high)) << 16) | static_cast<WORD>(low));
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(HINSTANCE instance, const DialogTemplate& dialog, HWND owner,
                                     EndSessionGate* endSession)
    : m_instance(instance),
      m_template(dialog),
      m_templateWidth(dialog.width),
      m_templateHeight(dialog.height),
      m_owner(owner),
      m_endSession(endSession) {}

Win32DialogWindow::~Win32DialogWindow() {
  if (m_smallIcon) DestroyIcon(m_smallIcon);
}

int Win32DialogWindow::RunModal(DialogEvents& events) {
  m_events = &events;
  const INT_PTR result = DialogBoxIndirectParamW(m_instance, m_template.Get(), m_owner, DialogProc,
                                                 reinterpret_cast<LPARAM>(this));
  m_events = nullptr;
  m_hwnd = nullptr;  // destroyed by now; later calls find no window and do nothing
  return static_cast<int>(result);
}

void Win32DialogWindow::EndDialog(int result) { ::EndDialog(m_hwnd, result); }

INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32DialogWindow* self = nullptr;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<Win32DialogWindow*>(lParam);
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
    // One posted message per batch; PostMessage never waits for the receiving thread.
    self->m_posted.Open([hwnd] { return PostMessageA(hwnd, WAKE_MESSAGE, 0, 0) != FALSE; });
    if (self->m_endSession) self->m_endSession->SetWindow(hwnd);
  } else {
    self = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  }
  // Messages before WM_INITDIALOG (WM_SETFONT, ...) get the dialog manager's handling.
  return self ? self->Dispatch(message, wParam) : FALSE;
}

INT_PTR Win32DialogWindow::Dispatch(UINT message, WPARAM wParam) {
  const bool click = message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED;
  Handling handling{message, false, click && (KeyDown(VK_LSHIFT) || KeyDown(VK_RSHIFT))};
  Handling* const outer = std::exchange(m_handling, &handling);  // handlers nest through Wait
  INT_PTR result = TRUE;
  switch (message) {
    case WM_INITDIALOG:
      result = m_events->OnInitDialog() ? TRUE : FALSE;  // TRUE: the system places the focus
      break;
    case WAKE_MESSAGE:
      m_posted.Drain();
      break;
    case WM_SYSCOMMAND:
      m_events->OnSysCommand(static_cast<unsigned>(wParam));
      break;
    case WM_COMMAND:
      // Buttons, and Enter and Esc, which the dialog manager turns into IDOK and IDCANCEL.
      if (HIWORD(wParam) == BN_CLICKED)
        m_events->OnCommand(static_cast<short>(LOWORD(wParam)));
      else
        result = FALSE;
      break;
    case WM_CLOSE:
      m_events->OnClose();
      break;
    case WM_PAINT:
      // A window with an icon draws it while minimised; otherwise, and
      // always when shown, the dialog manager paints.
      if (m_iconId && IsIconic(m_hwnd))
        PaintMinimizedIcon();
      else
        result = FALSE;
      break;
    case WM_QUERYDRAGICON:
      // One of the messages whose result a dialog procedure returns itself.
      result = m_iconId ? reinterpret_cast<INT_PTR>(LoadIconA(m_instance, MAKEINTRESOURCEA(m_iconId))) : FALSE;
      break;
    case WM_SETCURSOR:
      // Keeps the wait cursor while the mouse moves over the window.
      if (m_waitDepth > 0) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        SetWindowLongPtrA(m_hwnd, DWLP_MSGRESULT, TRUE);
      } else {
        result = FALSE;
      }
      break;
    case WM_QUERYENDSESSION:
      // Sent, not posted: answered also while a run pumps between blocks.
      if (m_endSession)
        SetWindowLongPtrA(m_hwnd, DWLP_MSGRESULT, m_endSession->MayEndSession() ? TRUE : FALSE);
      else
        result = FALSE;
      break;
    case WM_DESTROY:
      if (m_endSession) m_endSession->SetWindow(nullptr);
      m_posted.Close();
      result = FALSE;
      break;
    default:
      result = FALSE;
  }
  m_handling = outer;
  return handling.toDefault ? FALSE : result;  // FALSE: the dialog manager's default runs
}

LRESULT Win32DialogWindow::SendItem(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendDlgItemMessageA(m_hwnd, id, message, wParam, lParam);
}

void Win32DialogWindow::SetItemText(int id, const std::string& text) {
  SetDlgItemTextW(m_hwnd, id, Wide(text).c_str());
}

void Win32DialogWindow::EnableItem(int id, bool enabled) {
  if (HWND item = GetDlgItem(m_hwnd, id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

void Win32DialogWindow::ProgressSetRange(int id, int low, int high) { SendItem(id, PBM_SETRANGE, 0, PackRange(low, high)); }
void Win32DialogWindow::ProgressSetStep(int id, int step) { SendItem(id, PBM_SETSTEP, static_cast<WPARAM>(step), 0); }
void Win32DialogWindow::ProgressSetPos(int id, int pos) { SendItem(id, PBM_SETPOS, static_cast<WPARAM>(pos), 0); }
void Win32DialogWindow::ProgressStepIt(int id) { SendItem(id, PBM_STEPIT, 0, 0); }

void Win32DialogWindow::BeginWaitCursor() {
  HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  if (m_waitDepth++ == 0) m_cursorBeforeWait = before;
}

void Win32DialogWindow::EndWaitCursor() {
  if (m_waitDepth == 0) return;
  if (--m_waitDepth == 0) SetCursor(m_cursorBeforeWait);
}

void Win32DialogWindow::ShowMessage(const std::string& text, const std::string& caption) {
  // The box's own loop dispatches the posted wake-ups to this window meanwhile.
  MessageBoxW(m_hwnd, Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
}

void Win32DialogWindow::AddAboutItem(unsigned command, const std::string& text) {
  HMENU menu = GetSystemMenu(m_hwnd, FALSE);
  if (!menu) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, command, Wide(text).c_str());
}

void Win32DialogWindow::SetIcon(int iconId) {
  // The large one is the system's shared copy; the small one is scaled for us and ours to free.
  HICON big = LoadIconA(m_instance, MAKEINTRESOURCEA(iconId));
  HICON smallIcon = static_cast<HICON>(LoadImageA(m_instance, MAKEINTRESOURCEA(iconId), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                              LR_DEFAULTCOLOR));
  SendMessageA(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageA(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
  if (m_smallIcon) DestroyIcon(m_smallIcon);
  m_smallIcon = smallIcon;
  m_iconId = iconId;
}

void Win32DialogWindow::DefaultSysCommand(unsigned command) {
  if (m_handling && m_handling->message == WM_SYSCOMMAND)
    m_handling->toDefault = true;  // the dialog manager hands it to DefWindowProc with its own lParam
  else
    DefWindowProcA(m_hwnd, WM_SYSCOMMAND, command, 0);
}

void Win32DialogWindow::PaintMinimizedIcon() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(m_hwnd, &paint);
  if (!dc) return;
  SendMessageA(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  GetClientRect(m_hwnd, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, LoadIconA(m_instance, MAKEINTRESOURCEA(m_iconId)));
  EndPaint(m_hwnd, &paint);
}

bool Win32DialogWindow::ShiftDown() const {
  // The state taken when the click being handled was dispatched, not the keyboard's state now.
  return m_handling && m_handling->shift;
}

void Win32DialogWindow::SetFixedNotice(const std::string& text) {
  if (!m_hwnd) return;
  RECT templ{0, 0, m_templateWidth, m_templateHeight};
  MapDialogRect(m_hwnd, &templ);
  RECT margin{0, 0, NOTICE_MARGIN, NOTICE_MARGIN};
  MapDialogRect(m_hwnd, &margin);
  int clientHeight = templ.bottom;
  HWND line = GetDlgItem(m_hwnd, NOTICE_ID);
  if (text.empty()) {
    if (line) DestroyWindow(line);
  } else {
    const auto font = reinterpret_cast<HFONT>(SendMessageA(m_hwnd, WM_GETFONT, 0, 0));
    if (!line) {
      line = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, m_hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(NOTICE_ID)), m_instance, nullptr);
      if (!line) return;
      SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    const std::wstring wide = Wide(text);
    SetWindowTextW(line, wide.c_str());
    // As high as the text needs when wrapped to the template's width.
    const int width = templ.right - 2 * margin.right;
    RECT need{0, 0, width, 0};
    if (HDC dc = GetDC(line)) {
      HGDIOBJ before = SelectObject(dc, font);
      DrawTextW(dc, wide.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, before);
      ReleaseDC(line, dc);
    }
    MoveWindow(line, margin.right, templ.bottom, width, need.bottom, TRUE);
    clientHeight = templ.bottom + need.bottom + margin.bottom;
  }
  // The frame grows (or shrinks back) by what the client area must gain.
  RECT client{};
  RECT frame{};
  GetClientRect(m_hwnd, &client);
  GetWindowRect(m_hwnd, &frame);
  SetWindowPos(m_hwnd, nullptr, 0, 0, frame.right - frame.left,
               frame.bottom - frame.top + clientHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32DialogWindow::Post(std::function<void()> change) { m_posted.Post(std::move(change)); }

void Win32DialogWindow::Wait(std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + duration;
  for (;;) {
    if (!PumpDiscardingInput()) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void Win32DialogWindow::Refresh() { PumpDiscardingInput(); }

bool Win32DialogWindow::PumpDiscardingInput() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns it
      return false;
    }
    if (IsInput(msg)) continue;
    DispatchMessageA(&msg);  // posted changes, painting, timers, ...
  }
  return true;
}

}  // namespace wzk::ui::win32
