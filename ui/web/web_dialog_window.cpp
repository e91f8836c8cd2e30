#include "ui/web/web_dialog_window.h"

#include "i18n/tr.h"

extern "C" {
// ui/web/web_dialog.js, run on the page's main thread. Those that take a text
// wait for the page; the others are queued to it in order and return at once.
void wzk_ui_create(int window, int owner, const char* caption, const char* fontName, int fontPoints,
                   int width, int height);
void wzk_ui_control(int window, int kind, int id, const char* text, int x, int y, int width, int height,
                    int flags);
void wzk_ui_show(int window);
void wzk_ui_destroy(int window);
void wzk_ui_set_text(int window, int id, const char* text);
void wzk_ui_enable(int window, int id, int enabled);
void wzk_ui_progress(int window, int id, int low, int high, int pos);
void wzk_ui_wait_cursor(int on);
void wzk_ui_message(int window, int number, const char* text, const char* caption);
void wzk_ui_about(int window, unsigned command, const char* text);
void wzk_ui_notice(const char* text);
}

namespace wzk::ui::web {
namespace {

// Control flags as web_dialog.js reads them.
enum : int {
  FLAG_DISABLED = 1,
  FLAG_READ_ONLY = 2,
  FLAG_BORDER = 4,
  FLAG_CENTER = 8,
  FLAG_TAB_STOP = 16,
};

int Flags(const ControlTemplate& c) {
  return (c.disabled ? FLAG_DISABLED : 0) | (c.readOnly ? FLAG_READ_ONLY : 0) | (c.border ? FLAG_BORDER : 0) |
         (c.align == TextAlign::CENTER ? FLAG_CENTER : 0) | (c.tabStop ? FLAG_TAB_STOP : 0);
}

}  // namespace

WebDialogWindow::WebDialogWindow(const DialogTemplate& dialog, WebDialogWindow* owner, WebPlatform& platform)
    : m_platform(platform), m_handle(platform.NewHandle()) {
  m_platform.SetLive(m_handle, true);
  wzk_ui_create(m_handle, owner ? owner->m_handle : 0, Tr(dialog.caption), dialog.fontName, dialog.fontPoints,
                dialog.width, dialog.height);
  for (const ControlTemplate& c : dialog.controls) {
    wzk_ui_control(m_handle, static_cast<int>(c.kind), c.id, Tr(c.text), c.x, c.y, c.width, c.height, Flags(c));
    if (c.id == ID_NONE) continue;
    m_items.insert(c.id);
    if (c.kind == ControlKind::PROGRESS_BAR) m_bars.Add(c.id);
  }
}

WebDialogWindow::~WebDialogWindow() {
  m_platform.SetLive(m_handle, false);
  wzk_ui_destroy(m_handle);
}

int WebDialogWindow::RunModal(DialogEvents& events) {
  m_events = &events;
  events.OnInitDialog();
  if (!m_ended) wzk_ui_show(m_handle);
  while (!m_ended) {
    const std::optional<QueueItem> item = m_platform.Queue().Next(std::nullopt);
    if (!item) continue;
    if (item->input) {
      if (item->input->window == m_handle) Deliver(*item->input);  // other windows are inert meanwhile
    } else {
      m_platform.ApplyChange(*item);
    }
  }
  m_events = nullptr;
  return m_result;
}

void WebDialogWindow::Deliver(const Input& input) {
  m_shiftAtEvent = input.shift;
  switch (input.kind) {
    case InputKind::COMMAND:
      m_events->OnCommand(input.value);
      break;
    case InputKind::SYS_COMMAND:
      m_events->OnSysCommand(static_cast<unsigned>(input.value));
      break;
    case InputKind::OK:
      m_events->OnOK();
      break;
    case InputKind::CANCEL:
      m_events->OnCancel();
      break;
    case InputKind::MESSAGE_DONE:
      break;  // of a box already gone
  }
  // What the user did while the handler ran (a second click on Update while
  // it wrote the flash) reaches nothing, as on the desktop.
  m_platform.Queue().DropInput();
}

void WebDialogWindow::EndDialog(int result) {
  m_result = result;
  m_ended = true;
}

void WebDialogWindow::SetItemText(int id, const std::string& text) {
  if (!m_items.contains(id)) return;
  wzk_ui_set_text(m_handle, id, text.c_str());
}

// The page's notice line under the window: the program's own word on what it
// is replaces whatever the page was built with.
void WebDialogWindow::SetFixedNotice(const std::string& text) { wzk_ui_notice(text.c_str()); }

void WebDialogWindow::EnableItem(int id, bool enabled) {
  if (!m_items.contains(id)) return;
  wzk_ui_enable(m_handle, id, enabled ? 1 : 0);
}

void WebDialogWindow::ShowBar(int id, const ProgressModel* now) {
  if (now) wzk_ui_progress(m_handle, id, now->low, now->high, now->pos);
}

void WebDialogWindow::ProgressSetRange(int id, int low, int high) { ShowBar(id, m_bars.SetRange(id, low, high)); }
void WebDialogWindow::ProgressSetStep(int id, int step) { m_bars.SetStep(id, step); }
void WebDialogWindow::ProgressSetPos(int id, int pos) { ShowBar(id, m_bars.SetPos(id, pos)); }
void WebDialogWindow::ProgressStepIt(int id) { ShowBar(id, m_bars.StepIt(id)); }

void WebDialogWindow::BeginWaitCursor() { wzk_ui_wait_cursor(1); }

void WebDialogWindow::EndWaitCursor() { wzk_ui_wait_cursor(0); }

void WebDialogWindow::ShowMessage(const std::string& text, const std::string& caption) {
  const int number = ++m_messages;
  wzk_ui_message(m_handle, number, text.c_str(), caption.c_str());
  // The page is inert behind the box; posted changes still show meanwhile.
  for (;;) {
    const std::optional<QueueItem> item = m_platform.Queue().Next(std::nullopt);
    if (!item) continue;
    if (!item->input) {
      m_platform.ApplyChange(*item);
    } else if (item->input->window == m_handle && item->input->kind == InputKind::MESSAGE_DONE &&
               item->input->value == number) {
      return;
    }
  }
}

void WebDialogWindow::AddAboutItem(unsigned command, const std::string& text) {
  wzk_ui_about(m_handle, command, text.c_str());
}

void WebDialogWindow::SetIcon(int) {
  // The page's icon is its favicon, named in the page itself.
}

void WebDialogWindow::DefaultSysCommand(unsigned) {
  // Moving, minimising and closing are the browser's on a page.
}

void WebDialogWindow::Post(std::function<void()> change) { m_platform.Queue().PushChange(m_handle, std::move(change)); }

void WebDialogWindow::Service(std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    const std::optional<QueueItem> item =
        m_platform.Queue().Next(deadline ? deadline : std::chrono::steady_clock::now());
    if (!item) {
      if (!deadline || std::chrono::steady_clock::now() >= *deadline) return;
      continue;
    }
    m_platform.ApplyChange(*item);  // input is thrown away
  }
}

void WebDialogWindow::Wait(std::chrono::milliseconds duration) {
  Service(std::chrono::steady_clock::now() + duration);
}

void WebDialogWindow::Refresh() {
  // The browser repaints on its own thread of work; only what is posted is due.
  Service(std::nullopt);
}

}  // namespace wzk::ui::web
