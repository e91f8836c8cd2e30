#include "ui/qt/bar_pictures.h"

#include <QPaintDevice>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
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

// Only a left-to-right bar without text keeps the rest of its look when its
// value goes up.
bool Simple(const QProgressBar& bar) {
  return bar.orientation() == Qt::Horizontal && !bar.isTextVisible() && !bar.invertedAppearance() &&
         bar.layoutDirection() == Qt::LeftToRight;
}

// The part of a bar `all` that a change of its value from `from` up to `to`
// changes. Where the fill ends, from the whole width; the style's frame and
// the rounded end of the fill lie within the margin either side.
QRect StepPart(const QRect& all, int low, int high, int from, int to) {
  constexpr int MARGIN = 8;
  auto end = [&](int v) { return static_cast<int>(static_cast<long long>(all.width()) * (v - low) / (high - low)); };
  const int left = std::max(all.left(), end(from) - MARGIN);
  const int right = std::min(all.right(), end(to) + MARGIN);
  return QRect(left, all.top(), right - left + 1, all.height());
}

}  // namespace

QRect GrownPart(const QProgressBar& bar, int low, int high, int value) {
  if (!Simple(bar) || bar.maximum() <= bar.minimum() || low != bar.minimum() || high != bar.maximum() ||
      bar.value() < value)
    return bar.rect();
  return StepPart(bar.rect(), low, high, value, bar.value());
}

BarLook BarLook::Of(QProgressBar& bar) {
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

bool BarLook::operator==(const BarLook& other) const {
  return bar == other.bar && style == other.style && rect == other.rect && pixelRatio == other.pixelRatio &&
         palette == other.palette && state == other.state && direction == other.direction;
}

bool BarPictures::Look::operator==(const Look& other) const {
  return bar == other.bar && low == other.low && high == other.high && simple == other.simple;
}

BarPictures::Look BarPictures::LookOf(QProgressBar& bar) {
  return {BarLook::Of(bar), bar.minimum(), bar.maximum(), Simple(bar)};
}

void BarPictures::Draw(QProgressBar& bar) {
  m_sheet = QImage();
  m_strips.clear();
  m_at.clear();
  const Look& look = m_look;
  const long long values = static_cast<long long>(look.high) - look.low + 1;
  const QRect& rect = look.bar.rect;
  if (!look.simple || look.high <= look.low || values > MAX_VALUES || !WholeScale(look.bar.pixelRatio) ||
      rect.isEmpty() || !look.bar.style)
    return;
  int width = 0;
  for (int value = look.low + 1; value <= look.high; ++value) {
    m_strips.push_back(StepPart(rect, look.low, look.high, value - 1, value));
    m_at.push_back(width);
    width += m_strips.back().width();
  }
  const int widest = std::max_element(m_strips.begin(), m_strips.end(), [](const QRect& a, const QRect& b) {
                       return a.width() < b.width();
                     })->width();
  const qreal scale = look.bar.pixelRatio;
  const int s = static_cast<int>(std::round(scale));
  m_sheet = QImage(QSize(width, rect.height()) * s, QImage::Format_ARGB32_Premultiplied);
  m_sheet.setDevicePixelRatio(scale);
  // Each strip is drawn alone on a picture of its own size: the style sets
  // clips of its own, which would let it draw over the strips beside it.
  QImage scratch(QSize(widest, rect.height()) * s, QImage::Format_ARGB32_Premultiplied);
  scratch.setDevicePixelRatio(scale);
  QStyleOptionProgressBar option;
  FillOption(bar, &option);
  const QPalette& palette = bar.palette();
  QPainter painter(&scratch);
  // As a painter on the widget starts; each strip starts from this again.
  painter.setPen(palette.color(bar.foregroundRole()));
  painter.setBackground(palette.brush(bar.backgroundRole()));
  painter.setFont(bar.font());
  painter.setLayoutDirection(bar.layoutDirection());
  for (size_t i = 0; i < m_strips.size(); ++i) {
    const QRect& strip = m_strips[i];
    option.progress = look.low + 1 + static_cast<int>(i);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), strip.size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.translate(-strip.topLeft());
    look.bar.style->drawControl(QStyle::CE_ProgressBar, &option, &painter, &bar);
    painter.restore();
    const auto bytes = static_cast<size_t>(strip.width() * s) * 4;
    for (int row = 0; row < strip.height() * s; ++row)
      std::memcpy(m_sheet.scanLine(row) + m_at[i] * s * 4, scratch.constScanLine(row), bytes);
  }
}

bool BarPictures::Copy(QProgressBar& bar, const QRegion& part, QPaintDevice* to, QPoint at) {
  Look look = LookOf(bar);
  if (!(look == m_look)) {
    m_look = look;
    Draw(bar);
  }
  const int value = bar.value();
  if (m_strips.empty() || value <= m_look.low || value > m_look.high || part.isEmpty()) return false;
  const auto index = static_cast<size_t>(value - m_look.low - 1);
  const QRect& strip = m_strips[index];
  if (!strip.contains(part.boundingRect())) return false;

  if (!to || to->devType() != QInternal::Image) return false;
  auto& target = *static_cast<QImage*>(to);
  const qreal scale = m_sheet.devicePixelRatio();
  // The same 32 bits for an opaque pixel in either.
  if (target.devicePixelRatio() != scale ||
      (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_RGB32))
    return false;
  const int s = static_cast<int>(std::round(scale));
  const QPoint toSheet(m_at[index] - strip.left(), -strip.top());
  for (const QRect& r : part)
    if (!target.rect().contains(QRect((r.topLeft() + at) * s, r.size() * s))) return false;
  for (const QRect& r : part) {
    const QPoint from = (r.topLeft() + toSheet) * s;
    const QPoint place = (r.topLeft() + at) * s;
    const auto bytes = static_cast<size_t>(r.width() * s) * 4;
    for (int row = 0; row < r.height() * s; ++row) {
      const uchar* source = m_sheet.constScanLine(from.y() + row) + from.x() * 4;
      std::memcpy(target.scanLine(place.y() + row) + place.x() * 4, source, bytes);
    }
  }
  return true;
}

}  // namespace wzk::ui::qt
