#include "ui/qt/bar_surface.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <utility>

#include "ui/qt/bar_pictures.h"

namespace wzk::ui::qt {

// A child window with no picture of its own: it shows what it is given.
class BarSurface::Surface : public QWindow {
 public:
  explicit Surface(QWindow* parent) : QWindow(parent), m_store(this) {
    setSurfaceType(QSurface::RasterSurface);
    setFlag(Qt::WindowTransparentForInput);  // a click on it reaches the window beneath
  }
  QBackingStore& Store() { return m_store; }

 private:
  QBackingStore m_store;  // goes before the window it paints
};

bool BarSurface::Helps() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

BarSurface::BarSurface(QWidget& window, QProgressBar& bar) : m_window(&window), m_bar(&bar) {
  bar.installEventFilter(this);
}

BarSurface::~BarSurface() {
  if (m_bar) m_bar->removeEventFilter(this);
  delete m_surface.data();
}

void BarSurface::Show(QRegion part, bool barAlone, BarPictures* pictures) {
  if (!m_window || !m_bar || !m_window->windowHandle() || !m_bar->isVisible()) return;
  const QRect place(m_bar->mapTo(m_window.data(), QPoint(0, 0)), m_bar->size());
  if (!m_surface) {
    m_surface = new Surface(m_window->windowHandle());
    m_place = QRect();
  }
  if (place != m_place) {
    m_surface->setGeometry(place);
    m_surface->Store().resize(place.size());
    m_surface->show();
    m_place = place;
    // A surface takes its place when its window next hands over a picture:
    // the bar painted there first, before the surface shows anything.
    m_painting = true;
    m_bar->repaint();
    m_painting = false;
    part = m_bar->rect();
    barAlone = false;
  }
  part &= m_bar->rect();
  if (part.isEmpty()) return;
  m_painting = true;
  QBackingStore& store = m_surface->Store();
  store.beginPaint(part);
  const QPoint at = part.boundingRect().topLeft();
  if (barAlone && pictures && pictures->Copy(*m_bar, part, store.paintDevice(), QPoint(0, 0))) {
    // The surface lies exactly over the bar: the same coordinates.
  } else if (barAlone) {
    m_bar->render(store.paintDevice(), at, part, QWidget::RenderFlags());
  } else {
    // The window there: its background, the group box beneath, the bar.
    m_window->render(store.paintDevice(), at, part.translated(place.topLeft()),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
  }
  store.endPaint();
  store.flush(part);
  m_painting = false;
}

bool BarSurface::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_bar || !m_surface) return false;
  if (event->type() == QEvent::Paint && !m_painting) {
    if (m_pending.isEmpty()) QTimer::singleShot(0, this, [this] { ShowPending(); });
    m_pending += static_cast<QPaintEvent*>(event)->region();
  } else if (event->type() == QEvent::Hide) {
    m_surface->hide();  // and placed again when the bar shows again
    m_place = QRect();
  }
  return false;
}

BarSurface::Aside::Aside(BarSurface* surface)
    : m_surface(surface), m_was(surface && std::exchange(surface->m_painting, true)) {}

BarSurface::Aside::~Aside() {
  if (m_surface) m_surface->m_painting = m_was;
}

void BarSurface::ShowPending() {
  const QRegion part = m_pending;
  m_pending = QRegion();
  Show(part, false);
}

}  // namespace wzk::ui::qt
