/*
 * Finds out whether a strip of a progress bar can be painted without its background, then repaints
 * it at once. The answer comes from a trial drawing of the bar into a transparent image, whose
 * fully opaque pixels are gathered into a region. That region is kept with the look it was
 * measured from and reused until the look differs.
 */
#include "ui/qt/opaque_bar.h"

#include <QImage>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <utility>

namespace wzk::ui::qt {

// The QPointers turn null when their object is destroyed, so a new bar at an old one's address
// does not match.
bool OpaqueBar::Look::operator==(const Look& other) const {
  return bar == other.bar && style == other.style && rect == other.rect && pixelRatio == other.pixelRatio &&
         palette == other.palette && state == other.state && direction == other.direction;
}

OpaqueBar::Look OpaqueBar::LookOf(QProgressBar& bar) {
  QStyleOption option;
  option.initFrom(&bar);
  return {&bar,
          bar.style(),
          option.rect,
          bar.devicePixelRatioF(),
          option.palette.cacheKey(),
          static_cast<int>(option.state),
          static_cast<int>(option.direction)};
}

void OpaqueBar::Repaint(QProgressBar& bar, const QRect& part) {
  // A repaint of the whole bar skips the measuring. An attribute the bar already had is left
  // alone.
  const bool alone = part != bar.rect() && !bar.testAttribute(Qt::WA_OpaquePaintEvent) &&
                     (QRegion(part) - OpaquePart(bar)).isEmpty();
  if (alone) bar.setAttribute(Qt::WA_OpaquePaintEvent);
  bar.repaint(part);
  if (alone) bar.setAttribute(Qt::WA_OpaquePaintEvent, false);
}

const QRegion& OpaqueBar::OpaquePart(QProgressBar& bar) {
  Look look = LookOf(bar);
  if (look == m_look) return m_opaque;
  // The bar drawn alone onto nothing: a pixel it leaves anything but fully
  // opaque lets what lies beneath show. A pixel is opaque when every device
  // pixel it touches is (at a fractional scale it shares some with its
  // neighbours).
  const qreal scale = look.pixelRatio;
  QImage image((QSizeF(bar.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  // The empty flags leave out the window background, which would otherwise fill the transparent
  // pixels.
  bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  auto span = [&](int pixel, int limit) {  // the device pixels it touches, along one axis
    // At scale 1.5, pixel 0 touches device pixels 0 and 1, and pixel 1 touches 1 and 2.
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
  QRegion opaque;
  for (int y = 0; y < bar.height(); ++y) {
    int start = -1;
    // One step past the right edge counts as not covered, which closes a run that reaches the
    // edge.
    for (int x = 0; x <= bar.width(); ++x) {
      const bool covered = x < bar.width() && solid(x, y);
      if (covered && start < 0) start = x;
      if (!covered && start >= 0) {
        opaque += QRect(start, y, x - start, 1);
        start = -1;
      }
    }
  }
  m_look = look;
  m_opaque = opaque;
  return m_opaque;
}

}  // namespace wzk::ui::qt
