#include "ui/qt/bar_pictures.h"

#include <QPainter>
#include <QPaintDevice>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <cstring>

namespace wzk::ui::qt {
namespace {

// The bar paints itself from the option it fills in; its pictures are drawn
// from the same option with only the value changed, so that they show what
// the bar's own paint would.
struct OptionOfBar : QProgressBar {
  using QProgressBar::initStyleOption;
};

void FillOption(const QProgressBar& bar, QStyleOptionProgressBar* option) {
  (bar.*&OptionOfBar::initStyleOption)(option);
}

bool WholeScale(qreal scale) { return scale >= 1 && std::abs(scale - std::round(scale)) < 1e-9; }

}  // namespace

bool BarPictures::Look::operator==(const Look& other) const {
  return bar == other.bar && style == other.style && rect == other.rect && pixelRatio == other.pixelRatio &&
         palette == other.palette && state == other.state && direction == other.direction && orientation == other.orientation && low == other.low &&
         high == other.high && textVisible == other.textVisible && inverted == other.inverted &&
         bottomToTop == other.bottomToTop;
}

BarPictures::Look BarPictures::LookOf(QProgressBar& bar) {
  QStyleOption option;
  option.initFrom(&bar);
  Look look;
  look.bar = &bar;
  look.style = bar.style();
  look.rect = option.rect;
  look.pixelRatio = bar.devicePixelRatioF();
  look.palette = option.palette.cacheKey();
  look.state = static_cast<int>(option.state);
  look.direction = static_cast<int>(option.direction);
  look.orientation = static_cast<int>(bar.orientation());
  look.low = bar.minimum();
  look.high = bar.maximum();
  look.textVisible = bar.isTextVisible();
  look.inverted = bar.invertedAppearance();
  look.bottomToTop = bar.textDirection() == QProgressBar::BottomToTop;
  return look;
}

const QImage* BarPictures::Of(QProgressBar& bar) {
  Look look = LookOf(bar);
  if (!(look == m_look)) {
    m_pictures.clear();
    m_look = look;
    // With its text shown the bar's look depends on more than its value
    // (the format, the locale); such a bar is left to its style.
    const long long values = static_cast<long long>(look.high) - look.low + 1;
    if (look.high > look.low && values <= MAX_VALUES && !look.textVisible && WholeScale(look.pixelRatio) &&
        !look.rect.isEmpty() && look.style) {
      QStyleOptionProgressBar option;
      FillOption(bar, &option);
      const QPalette& palette = bar.palette();
      const QSize size = (QSizeF(look.rect.size()) * look.pixelRatio).toSize();
      m_pictures.reserve(static_cast<size_t>(values));
      for (int value = look.low; value <= look.high; ++value) {
        option.progress = value;
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(look.pixelRatio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        // As a painter on the widget starts.
        painter.setPen(palette.color(bar.foregroundRole()));
        painter.setBackground(palette.brush(bar.backgroundRole()));
        painter.setFont(bar.font());
        painter.setLayoutDirection(bar.layoutDirection());
        look.style->drawControl(QStyle::CE_ProgressBar, &option, &painter, &bar);
        painter.end();
        m_pictures.push_back(std::move(picture));
      }
    }
  }
  const int value = bar.value();
  if (m_pictures.empty() || value < m_look.low || value > m_look.high) return nullptr;
  return &m_pictures[static_cast<size_t>(value - m_look.low)];
}

bool CopyPixels(const QImage& from, const QRegion& part, QPaintDevice* to, QPoint at) {
  if (!to || to->devType() != QInternal::Image) return false;
  auto& target = *static_cast<QImage*>(to);
  const qreal scale = from.devicePixelRatio();
  if (target.devicePixelRatio() != scale || !WholeScale(scale)) return false;
  if (from.format() != QImage::Format_ARGB32_Premultiplied) return false;
  // The same 32 bits for an opaque pixel in either; the caller copies no
  // other kind into a target without alpha.
  if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32) return false;
  const int s = static_cast<int>(std::round(scale));
  const QRect fromAll = from.rect();
  const QRect toAll = target.rect();
  for (const QRect& r : part) {
    const QRect source(r.topLeft() * s, r.size() * s);
    if (!fromAll.contains(source) || !toAll.contains(source.translated(at * s))) return false;
  }
  for (const QRect& r : part) {
    const QRect source(r.topLeft() * s, r.size() * s);
    const QPoint place = source.topLeft() + at * s;
    const auto bytes = static_cast<size_t>(source.width()) * 4;
    for (int row = 0; row < source.height(); ++row)
      std::memcpy(target.scanLine(place.y() + row) + place.x() * 4,
                  from.constScanLine(source.top() + row) + source.left() * 4, bytes);
  }
  return true;
}

}  // namespace wzk::ui::qt
