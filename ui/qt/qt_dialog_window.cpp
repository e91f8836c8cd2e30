#include "ui/qt/qt_dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "i18n/tr.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_widget.h"
#include "ui/qt/input_discarder.h"
#include "ui/qt/qt_dialog_template.h"

namespace wzk::ui::qt {
namespace {

// Space around the advice line under the template's controls, in dialog units.
constexpr int NOTICE_MARGIN = 4;

QString FromNarrow(const std::string& text) { return QString::fromStdString(text); }
std::string ToNarrow(const QString& text) { return text.toStdString(); }

// Where `bar` looks different now from when it showed `value` of the range
// `low` to `high`: for a left-to-right bar without text that only grew, a
// strip about the end of its fill, from its whole height (the style's frame
// and the rounded end of the fill lie within the margin either side);
// otherwise the whole bar.
QRect GrownPart(const QProgressBar& bar, int low, int high, int value) {
  const bool simple = bar.orientation() == Qt::Horizontal && !bar.isTextVisible() && !bar.invertedAppearance() &&
                      bar.layoutDirection() == Qt::LeftToRight;
  if (!simple || bar.maximum() <= bar.minimum() || low != bar.minimum() || high != bar.maximum() ||
      bar.value() < value)
    return bar.rect();
  constexpr int MARGIN = 8;
  const QRect all = bar.rect();
  auto end = [&](int v) { return static_cast<int>(static_cast<long long>(all.width()) * (v - low) / (high - low)); };
  const int left = std::max(all.left(), end(value) - MARGIN);
  const int right = std::min(all.right(), end(bar.value()) + MARGIN);
  return QRect(left, all.top(), right - left + 1, all.height());
}

// A line under the template's controls, hidden until it has a text.
QLabel* NoticeLabel(QWidget& window, const QString& name) {
  auto* label = new QLabel(&window);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->hide();
  return label;
}

}  // namespace

QtDialogWindow::QtDialogWindow(const DialogTemplate& dialog, QtDialogWindow* owner)
    : m_templateId(dialog.id),
      m_owner(owner),
      m_units(DialogUnits::ForFont(DialogFont(dialog.fontName, dialog.fontPoints))),
      m_templateSize(m_units.ToPixels(dialog.width, dialog.height)),
      m_wake([this] { m_posted.Drain(); }) {
  m_widget = new DialogWidget(owner ? owner->Widget() : nullptr, DialogFlags(dialog, owner != nullptr));
  m_widget->setFont(DialogFont(dialog.fontName, dialog.fontPoints));
  m_widget->setWindowTitle(QString::fromUtf8(Tr(dialog.caption)));
  m_widget->setFixedSize(m_templateSize);
  m_controls = MakeControls(dialog, m_units, *m_widget,
                            [this](int id) { Deliver([id](DialogEvents& e) { e.OnCommand(id); }); });
  for (const ControlTemplate& c : dialog.controls)
    if (c.kind == ControlKind::PROGRESS_BAR && c.id != ID_NONE) m_bars.Add(c.id);
  m_fixedNotice = NoticeLabel(*m_widget, QStringLiteral("fixed-notice"));
  m_notice = NoticeLabel(*m_widget, QStringLiteral("notice"));
  m_posted.Open([this] { return m_wake.Signal(); });
}

QtDialogWindow::~QtDialogWindow() {
  m_posted.Close();
  delete m_widget.data();
}

QWidget* QtDialogWindow::Widget() const { return m_widget.data(); }

int QtDialogWindow::RunModal(DialogEvents& events) {
  m_events = &events;
  m_widget->SetEvents(&events);
  if (m_owner) m_widget->setWindowModality(Qt::WindowModal);  // the owner takes no input meanwhile
  events.OnInitDialog();
  if (!m_ended) {
    const QRect over = m_owner ? m_owner->Widget()->frameGeometry()
                               : m_widget->screen()->availableGeometry();
    m_widget->move(over.center() - m_widget->rect().center());
    m_widget->show();
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
  }
  m_widget->hide();
  m_widget->SetEvents(nullptr);
  m_events = nullptr;
  return m_result;
}

void QtDialogWindow::EndDialog(int result) {
  m_result = result;
  m_ended = true;
  if (m_loop) m_loop->exit(result);
}

QWidget* QtDialogWindow::Control(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second.data();
}

QProgressBar* QtDialogWindow::Bar(int id) const { return qobject_cast<QProgressBar*>(Control(id)); }

void QtDialogWindow::SetItemText(int id, const std::string& text) {
  QWidget* control = Control(id);
  MarkChanged(control);
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(FromNarrow(text));
  else if (auto* button = qobject_cast<QAbstractButton*>(control))
    button->setText(FromNarrow(text));
  else if (auto* label = qobject_cast<QLabel*>(control))
    label->setText(FromNarrow(text));
  else if (auto* box = qobject_cast<QGroupBox*>(control))
    box->setTitle(FromNarrow(text));
}

std::string QtDialogWindow::ItemText(int id) const {
  QWidget* control = Control(id);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return ToNarrow(edit->text());
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return ToNarrow(button->text());
  if (auto* label = qobject_cast<QLabel*>(control)) return ToNarrow(label->text());
  if (auto* box = qobject_cast<QGroupBox*>(control)) return ToNarrow(box->title());
  return "";
}

void QtDialogWindow::EnableItem(int id, bool enabled) {
  if (QWidget* control = Control(id)) control->setEnabled(enabled);
}

bool QtDialogWindow::ItemEnabled(int id) const {
  const QWidget* control = Control(id);
  return control && control->isEnabled();
}

void QtDialogWindow::ShowBar(int id, const ProgressModel* now) {
  QProgressBar* bar = Bar(id);
  if (!bar || !now) return;
  MarkChanged(bar);
  if (bar->minimum() != now->low || bar->maximum() != now->Top()) bar->setRange(now->low, now->Top());
  bar->setValue(now->pos);  // what the bar paints itself; the rest Refresh paints where it grew
}

void QtDialogWindow::ProgressSetRange(int id, int low, int high) { ShowBar(id, m_bars.SetRange(id, low, high)); }
void QtDialogWindow::ProgressSetStep(int id, int step) { m_bars.SetStep(id, step); }
void QtDialogWindow::ProgressSetPos(int id, int pos) { ShowBar(id, m_bars.SetPos(id, pos)); }
void QtDialogWindow::ProgressStepIt(int id) { ShowBar(id, m_bars.StepIt(id)); }

void QtDialogWindow::BeginWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void QtDialogWindow::EndWaitCursor() {
  if (QGuiApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void QtDialogWindow::ShowMessage(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, FromNarrow(caption), FromNarrow(text), QMessageBox::Ok, m_widget);
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8(Tr("OK")));
  box.exec();  // its loop keeps serving posted changes
}

void QtDialogWindow::AddAboutItem(unsigned command, const std::string& text) {
  m_widget->AddMenuItem(command, FromNarrow(text));
}

void QtDialogWindow::SetIcon(int) { m_widget->setWindowIcon(AppIcon()); }

void QtDialogWindow::DefaultSysCommand(unsigned) {
  // Nothing to do: the only system commands here are the context menu's own
  // items, and moving, minimising and closing are the window manager's.
}

void QtDialogWindow::Post(std::function<void()> change) { m_posted.Post(std::move(change)); }

void QtDialogWindow::Wait(std::chrono::milliseconds duration) {
  const InputDiscarder discard;
  m_posted.Drain();
  if (duration.count() <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(duration);
  loop.exec();
}

void QtDialogWindow::Refresh() {
  const InputDiscarder discard;
  m_posted.Drain();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Qt paints at most once a frame when asked through the event loop; a
  // caller that holds the UI thread between refreshes wants this state drawn.
  // Only what changed is painted again: the whole window costs about a
  // millisecond, and so does a whole bar, which lies over a group box that
  // is drawn again beneath it; an update refreshing after each of its 57
  // steps would pay that many times over. A bar that only grew is painted
  // again where it grew.
  std::vector<Changed> changed;
  changed.swap(m_changed);
  if (!m_widget->isVisible()) return;
  for (const Changed& c : changed) {
    if (!c.control || !c.control->isVisible()) continue;
    if (auto* bar = qobject_cast<QProgressBar*>(c.control.data()))
      m_opaqueBar.Repaint(*bar, GrownPart(*bar, c.bar.low, c.bar.high, c.bar.value));
    else
      c.control->repaint();
  }
}

void QtDialogWindow::MarkChanged(QWidget* control) {
  if (!control) return;
  for (const Changed& known : m_changed)
    if (known.control == control) return;  // the first mark keeps the state last shown
  Changed c{control};
  if (auto* bar = qobject_cast<QProgressBar*>(control)) c.bar = {bar->minimum(), bar->maximum(), bar->value()};
  m_changed.push_back(c);
}

void QtDialogWindow::Deliver(const std::function<void(DialogEvents&)>& input) {
  if (!m_events) return;
  // Taken now: later events processed inside the handler must not change it.
  m_shiftAtEvent = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
  input(*m_events);
  m_shiftAtEvent = false;
}

void QtDialogWindow::SetNotice(const std::string& text) {
  const QString notice = FromNarrow(text);
  if (notice == m_notice->text() && m_notice->isVisible() == !notice.isEmpty()) return;
  m_notice->setText(notice);
  m_notice->setVisible(!notice.isEmpty());
  LayOutNotice();
}

void QtDialogWindow::SetFixedNotice(const std::string& text) {
  m_fixedNotice->setText(FromNarrow(text));
  m_fixedNotice->setVisible(!text.empty());
  LayOutNotice();
}

void QtDialogWindow::LayOutNotice() {
  // The lines stack under the template's controls, each with a margin under it.
  const QSize margin = m_units.ToPixels(NOTICE_MARGIN, NOTICE_MARGIN);
  const int width = m_templateSize.width() - 2 * margin.width();
  int bottom = m_templateSize.height();
  for (QLabel* line : {m_fixedNotice, m_notice}) {
    if (line->isHidden()) continue;
    const int height = line->heightForWidth(width);
    line->setGeometry(margin.width(), bottom, width, height);
    bottom += height + margin.height();
  }
  m_widget->setFixedSize(m_templateSize.width(), bottom);
}

void QtDialogWindow::ClickButton(int id) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(id)); button && button->isEnabled()) button->click();
}

}  // namespace wzk::ui::qt
