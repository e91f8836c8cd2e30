#include "ui/qt/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace wzk::ui::qt {
namespace {

// a * b / c rounded to the nearest integer, for the non-negative values of a template.
int MulDivRounded(int a, int b, int c) { return (a * b + c / 2) / c; }

}  // namespace

DialogUnits DialogUnits::ForFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Half the width of 26 letters pairs, rounded up at .5: the classic average.
  const int averageWidth = (letters / 26 + 1) / 2;
  return DialogUnits(averageWidth, metrics.height());
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
  return QRect(MulDivRounded(x, m_baseX, 4), MulDivRounded(y, m_baseY, 8), MulDivRounded(width, m_baseX, 4),
               MulDivRounded(height, m_baseY, 8));
}

QSize DialogUnits::ToPixels(int width, int height) const {
  return QSize(MulDivRounded(width, m_baseX, 4), MulDivRounded(height, m_baseY, 8));
}

}  // namespace wzk::ui::qt
