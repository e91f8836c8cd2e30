#include "ui/qt/qt_dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_widget.h"
#include "ui/qt/input_discarder.h"
#include "ui/qt/post_queue.h"

namespace wzk::ui::qt {
namespace {

// What a progress bar starts with until it is told otherwise.
constexpr int DEFAULT_HIGH = 100;
constexpr int DEFAULT_STEP = 10;
// An icon control shows the large icon at its own size, whatever the template's box.
constexpr int LARGE_ICON = 32;
// System commands the default handling knows (the low four bits are the platform's own).
constexpr unsigned SYS_COMMAND_MASK = 0xFFF0;
constexpr unsigned SYS_MINIMIZE = 0xF020;
constexpr unsigned SYS_CLOSE = 0xF060;
constexpr unsigned SYS_RESTORE = 0xF120;
// Space around the advice line under the template's controls, in dialog units.
constexpr int NOTICE_MARGIN = 4;

QString FromNarrow(const std::string& text) { return QString::fromStdString(text); }
std::string ToNarrow(const QString& text) { return text.toStdString(); }

Qt::WindowFlags FlagsFor(const DialogTemplate& dialog, bool owned) {
  Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialog.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

}  // namespace

QtDialogWindow::QtDialogWindow(const DialogTemplate& dialog, QtDialogWindow* owner, PostQueue& posted)
    : m_templateId(dialog.id),
      m_owner(owner),
      m_posted(posted),
      m_postOwner(posted.NewOwner()),
      m_units(DialogUnits::ForFont(DialogFont(dialog.fontName, dialog.fontPoints))),
      m_templateSize(m_units.ToPixels(dialog.width, dialog.height)) {
  m_widget = new DialogWidget(owner ? owner->Widget() : nullptr, FlagsFor(dialog, owner != nullptr));
  m_widget->setFont(DialogFont(dialog.fontName, dialog.fontPoints));
  m_widget->setWindowTitle(QString::fromUtf8(dialog.caption));
  m_widget->setFixedSize(m_templateSize);

  std::vector<QGroupBox*> boxes;
  // What a screen reader announces a field or a bar by: the label or group
  // box just before it in the template, as the window system does with the
  // static text before a control.
  QLabel* lastLabel = nullptr;
  QString lastTitle;
  for (const ControlTemplate& c : dialog.controls) {
    const QString text = QString::fromUtf8(c.text);
    QWidget* control = nullptr;
    switch (c.kind) {
      case ControlKind::PUSH_BUTTON:
      case ControlKind::DEFAULT_PUSH_BUTTON: {
        auto* button = new QPushButton(text, m_widget);
        button->setDefault(c.kind == ControlKind::DEFAULT_PUSH_BUTTON);
        const int id = c.id;
        QObject::connect(button, &QPushButton::clicked, button,
                         [this, id] { Deliver([id](DialogEvents& e) { e.OnCommand(id); }); });
        control = button;
        break;
      }
      case ControlKind::GROUP_BOX: {
        auto* box = new QGroupBox(text, m_widget);
        // A frame around other controls, never in their way.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        boxes.push_back(box);
        control = box;
        break;
      }
      case ControlKind::LABEL: {
        auto* label = new QLabel(text, m_widget);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        control = label;
        break;
      }
      case ControlKind::EDIT: {
        auto* edit = new QLineEdit(text, m_widget);
        edit->setReadOnly(c.readOnly);
        edit->setFrame(c.border);
        edit->setAlignment((c.align == TextAlign::CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        control = edit;
        break;
      }
      case ControlKind::PROGRESS_BAR: {
        auto* bar = new QProgressBar(m_widget);
        bar->setTextVisible(false);
        bar->setRange(0, DEFAULT_HIGH);
        bar->setValue(0);
        m_steps[c.id] = DEFAULT_STEP;
        control = bar;
        break;
      }
      case ControlKind::ICON: {
        auto* icon = new QLabel(m_widget);
        icon->setPixmap(AppIcon().pixmap(LARGE_ICON, LARGE_ICON));
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = icon;
        break;
      }
    }
    QRect place = m_units.ToPixels(c.x, c.y, c.width, c.height);
    if (c.kind == ControlKind::ICON) place.setSize(QSize(LARGE_ICON, LARGE_ICON));
    if (c.kind == ControlKind::EDIT || c.kind == ControlKind::PROGRESS_BAR) {
      if (lastLabel && c.kind == ControlKind::EDIT)
        lastLabel->setBuddy(control);  // named by the label, and its mnemonic focuses the field
      else if (!lastTitle.isEmpty())
        control->setAccessibleName(QString(lastTitle).remove(QLatin1Char('&')));
    }
    lastLabel = c.kind == ControlKind::LABEL ? qobject_cast<QLabel*>(control) : nullptr;
    lastTitle = c.kind == ControlKind::LABEL || c.kind == ControlKind::GROUP_BOX ? text : QString();
    control->setGeometry(place);
    control->setEnabled(!c.disabled);
    if (c.kind == ControlKind::PUSH_BUTTON || c.kind == ControlKind::DEFAULT_PUSH_BUTTON ||
        c.kind == ControlKind::EDIT)
      control->setFocusPolicy(c.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    if (c.id != ID_NONE) {
      control->setObjectName(QStringLiteral("control-%1").arg(c.id));
      m_controls[c.id] = control;
    }
  }
  for (QGroupBox* box : boxes) box->lower();  // drawn first, under what they frame

  const auto noticeLabel = [this](const QString& name) {
    auto* label = new QLabel(m_widget);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->hide();
    return label;
  };
  m_fixedNotice = noticeLabel(QStringLiteral("fixed-notice"));
  m_notice = noticeLabel(QStringLiteral("notice"));
}

QtDialogWindow::~QtDialogWindow() {
  m_posted.Forget(m_postOwner);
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

void QtDialogWindow::ProgressSetRange(int id, int low, int high) {
  QProgressBar* bar = Bar(id);
  if (!bar) return;
  const int pos = bar->value();
  MarkChanged(bar);
  bar->setRange(low, high);
  bar->setValue(std::clamp(pos, low, std::max(low, high)));
}

void QtDialogWindow::ProgressSetStep(int id, int step) {
  if (Bar(id)) m_steps[id] = step;
}

void QtDialogWindow::ProgressSetPos(int id, int pos) {
  QProgressBar* bar = Bar(id);
  if (!bar) return;
  MarkChanged(bar);
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

void QtDialogWindow::ProgressStepIt(int id) {
  QProgressBar* bar = Bar(id);
  if (!bar) return;
  int pos = bar->value() + m_steps[id];
  if (pos > bar->maximum()) pos = bar->minimum() + (pos - bar->maximum());  // wraps past the top
  MarkChanged(bar);
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

int QtDialogWindow::ProgressPos(int id) const {
  const QProgressBar* bar = Bar(id);
  return bar ? bar->value() : 0;
}

void QtDialogWindow::BeginWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void QtDialogWindow::EndWaitCursor() {
  if (QGuiApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void QtDialogWindow::ShowMessage(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, FromNarrow(caption), FromNarrow(text), QMessageBox::Ok, m_widget);
  box.setTextFormat(Qt::PlainText);
  box.exec();  // its loop keeps serving posted changes
}

void QtDialogWindow::AddAboutItem(unsigned command, const std::string& text) {
  m_widget->AddMenuItem(command, FromNarrow(text));
}

void QtDialogWindow::SetIcon(int) { m_widget->setWindowIcon(AppIcon()); }

void QtDialogWindow::DefaultSysCommand(unsigned command) {
  switch (command & SYS_COMMAND_MASK) {
    case SYS_MINIMIZE:
      m_widget->showMinimized();
      break;
    case SYS_RESTORE:
      m_widget->showNormal();
      break;
    case SYS_CLOSE:
      m_widget->close();  // comes back as OnClose
      break;
    default:
      break;  // moving and sizing are the window manager's on this desktop
  }
}

bool QtDialogWindow::IsMinimized() const { return m_widget->isMinimized(); }

void QtDialogWindow::PaintMinimizedIcon(int) {
  // Nothing to draw: a minimised window is not painted on a Linux desktop;
  // the task bar shows the window icon that SetIcon gave it.
}

void QtDialogWindow::DefaultPaint() {
  // Nothing to add: Qt fills the background and the controls paint themselves.
}

void QtDialogWindow::Post(std::function<void()> change) { m_posted.Push(m_postOwner, std::move(change)); }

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
    auto* bar = qobject_cast<QProgressBar*>(c.control.data());
    if (!bar) {
      c.control->repaint();
      continue;
    }
    const QRect part = GrownPart(*bar, c);
    // Even a strip of the bar costs as much again for the group box and the
    // background beneath it, which Qt paints first. Where the bar's own look
    // covers every pixel of the strip, nothing beneath can show, and the bar
    // is painted there alone.
    const bool alone = part != bar->rect() && !bar->testAttribute(Qt::WA_OpaquePaintEvent) &&
                       (QRegion(part) - OpaquePart(*bar)).isEmpty();
    if (alone) bar->setAttribute(Qt::WA_OpaquePaintEvent);
    bar->repaint(part);
    if (alone) bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
}

bool QtDialogWindow::OpaqueLook::SameLookAs(const OpaqueLook& other) const {
  return bar == other.bar && rect == other.rect && pixelRatio == other.pixelRatio && style == other.style &&
         palette == other.palette && state == other.state && direction == other.direction;
}

const QRegion& QtDialogWindow::OpaquePart(QProgressBar& bar) {
  QStyleOption option;
  option.initFrom(&bar);
  OpaqueLook look{&bar,
                  option.rect,
                  bar.devicePixelRatioF(),
                  bar.style(),
                  option.palette.cacheKey(),
                  static_cast<int>(option.state),
                  static_cast<int>(option.direction),
                  {}};
  if (look.SameLookAs(m_barLook)) return m_barLook.pixels;
  // The bar as it looks now, drawn alone onto nothing: a pixel it leaves
  // anything but fully opaque lets what lies beneath show. A bar's groove
  // lies under all the rest of it, whatever its value, so what is opaque at
  // one value is at the others. A pixel is opaque when every device pixel
  // it touches is (at a fractional scale it shares some with its neighbours).
  const qreal scale = look.pixelRatio;
  QImage image((QSizeF(bar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  auto span = [&](int pixel, int limit) {  // the device pixels it touches, along one axis
    return std::pair(std::max(0, static_cast<int>(std::floor(pixel * scale))),
                     std::min(limit, static_cast<int>(std::ceil((pixel + 1) * scale))));
  };
  auto solid = [&](int x, int y) {
    const auto [left, right] = span(x, image.width());
    const auto [top, bottom] = span(y, image.height());
    for (int row = top; row < bottom; ++row) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
      for (int column = left; column < right; ++column)
        if (qAlpha(line[column]) != 255) return false;
    }
    return true;
  };
  for (int y = 0; y < bar.height(); ++y) {
    int start = -1;
    for (int x = 0; x <= bar.width(); ++x) {
      const bool opaque = x < bar.width() && solid(x, y);
      if (opaque && start < 0) start = x;
      if (!opaque && start >= 0) {
        look.pixels += QRect(start, y, x - start, 1);
        start = -1;
      }
    }
  }
  m_barLook = look;
  return m_barLook.pixels;
}

void QtDialogWindow::MarkChanged(QWidget* control) {
  if (!control) return;
  for (const Changed& known : m_changed)
    if (known.control == control) return;  // the first mark keeps the state last shown
  Changed c{control};
  if (auto* bar = qobject_cast<QProgressBar*>(control)) c.bar = {bar->minimum(), bar->maximum(), bar->value()};
  m_changed.push_back(c);
}

QRect QtDialogWindow::GrownPart(const QProgressBar& bar, const Changed& since) {
  const QRect all = bar.rect();
  // Only a left-to-right bar without text keeps the rest of its look when
  // its value goes up; anything else is painted whole.
  const bool simple = bar.orientation() == Qt::Horizontal && !bar.isTextVisible() &&
                      !bar.invertedAppearance() && bar.layoutDirection() == Qt::LeftToRight;
  const int low = bar.minimum();
  const int high = bar.maximum();
  if (!simple || high <= low || since.bar.low != low || since.bar.high != high || bar.value() < since.bar.value)
    return all;
  // Where the fill ends, from the whole width; the style's frame and the
  // rounded end of the fill lie within the margin either side.
  constexpr int MARGIN = 8;
  auto end = [&](int value) {
    return static_cast<int>(static_cast<long long>(all.width()) * (value - low) / (high - low));
  };
  const int left = std::max(all.left(), end(since.bar.value) - MARGIN);
  const int right = std::min(all.right(), end(bar.value()) + MARGIN);
  return QRect(left, all.top(), right - left + 1, all.height());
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

std::string QtDialogWindow::Notice() const { return m_notice->isVisible() ? ToNarrow(m_notice->text()) : ""; }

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
