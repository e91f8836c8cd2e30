#include "ui/qt/qt_dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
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
      m_barsOnSurfaces(BarSurface::Helps()),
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
  // Refresh clears the mark before its own pass, and paints the bar itself.
  OnEachPass(*m_widget, [this] { PaintBarsLeftUnpainted(); });
}

QtDialogWindow::~QtDialogWindow() {
  m_posted.Close();
  m_barSurfaces.clear();  // before the window they lie over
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
  if (now->pos <= bar->value() || !bar->updatesEnabled()) {
    bar->setValue(now->pos);
    return;
  }
  // Once its value is a few pixels past the one it painted last, the bar
  // repaints itself whole at once, and the group box beneath with it; and
  // the bar's own paint, the style's drawing, is what a step no longer runs
  // (see BarPictures). A bar that grew is painted by the next Refresh, where
  // it grew, so its updates are held off while it takes its new value, and
  // no longer.
  bar->setAttribute(Qt::WA_UpdatesDisabled);
  bar->setValue(now->pos);
  bar->setAttribute(Qt::WA_UpdatesDisabled, false);
  m_barsUnpainted = true;
}

void QtDialogWindow::PaintBarsLeftUnpainted() {
  if (!std::exchange(m_barsUnpainted, false)) return;
  for (const Changed& c : m_changed)
    if (auto* bar = qobject_cast<QProgressBar*>(c.control.data()))
      bar->update(GrownPart(*bar, c.bar.low, c.bar.high, c.bar.value));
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
  m_barsUnpainted = false;  // painted below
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
    const QRect part = GrownPart(*bar, c.bar.low, c.bar.high, c.bar.value);
    // Even a strip of the bar costs as much again for the group box and the
    // background beneath it, which Qt paints first. Where the bar's own look
    // covers every pixel of the strip, nothing beneath can show, and the bar
    // is painted there alone.
    const bool alone = part != bar->rect() && !bar->testAttribute(Qt::WA_OpaquePaintEvent) &&
                       (QRegion(part) - OpaquePart(*bar)).isEmpty();
    if (m_barsOnSurfaces) {
      // Over the bar, where the window itself would copy all of its picture
      // for the strip (see BarSurface).
      std::unique_ptr<BarSurface>& surface = m_barSurfaces[bar];
      if (!surface) surface = std::make_unique<BarSurface>(*m_widget, *bar);
      surface->Show(part, alone, &m_barPictures);
      continue;
    }
    if (alone && ShowFromPictures(*bar, part)) continue;
    if (alone) bar->setAttribute(Qt::WA_OpaquePaintEvent);
    bar->repaint(part);
    if (alone) bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
}

bool QtDialogWindow::ShowFromPictures(QProgressBar& bar, const QRect& part) {
  QBackingStore* store = m_widget->backingStore();
  QWindow* window = m_widget->windowHandle();
  // Where something covers the bar, Qt's own paint keeps to what shows.
  if (!store || !window || !(QRegion(part) - bar.visibleRegion()).isEmpty()) return false;
  const QPoint at = bar.mapTo(m_widget.data(), QPoint(0, 0));
  const QRegion inWindow = QRegion(part).translated(at);
  store->beginPaint(inWindow);
  const bool copied = m_barPictures.Copy(bar, part, store->paintDevice(), at);
  store->endPaint();
  if (copied) store->flush(inWindow, window);
  return copied;  // if not, the bar's own paint covers all of the part again
}

const QRegion& QtDialogWindow::OpaquePart(QProgressBar& bar) {
  OpaqueLook look{BarLook::Of(bar), {}};
  if (look.look == m_barLook.look) return m_barLook.pixels;
  // The bar as it looks now, drawn alone onto nothing: a pixel it leaves
  // anything but fully opaque lets what lies beneath show. A bar's groove
  // lies under all the rest of it, whatever its value, so what is opaque at
  // one value is at the others. A pixel is opaque when every device pixel
  // it touches is (at a fractional scale it shares some with its neighbours).
  const qreal scale = look.look.pixelRatio;
  QImage image((QSizeF(bar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  {
    const auto surface = m_barSurfaces.find(&bar);
    const BarSurface::Aside aside(surface == m_barSurfaces.end() ? nullptr : surface->second.get());
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  }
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
