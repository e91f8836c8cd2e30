#pragma once
// Dialog units to pixels, the way a dialog template's positions are meant:
// a horizontal unit is a quarter of the dialog font's average character
// width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>
#include <QSize>

namespace wzk::ui::qt {

class DialogUnits {
 public:
  DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}
  // Base units measured on `font`: the average width of the 52 Latin letters
  // (rounded as the template's home platform rounds it) and the line height.
  static DialogUnits ForFont(const QFont& font);

  QRect ToPixels(int x, int y, int width, int height) const;
  QSize ToPixels(int width, int height) const;
  int BaseX() const { return m_baseX; }
  int BaseY() const { return m_baseY; }

 private:
  int m_baseX;
  int m_baseY;
};

}  // namespace wzk::ui::qt
