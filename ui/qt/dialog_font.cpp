#include "ui/qt/dialog_font.h"

#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace wzk::ui::qt {
namespace {

// Closest first: the metric twins of the fonts the templates were laid out
// with, then the sans serif faces Debian desktops usually carry.
const char* const SUBSTITUTES[] = {"Microsoft Sans Serif", "Arial", "Liberation Sans", "Arimo",
                                   "Nimbus Sans", "Noto Sans", "DejaVu Sans"};

}  // namespace

QFont DialogFont(const char* family, int points) {
  const QStringList installed = QFontDatabase::families();
  QString chosen;
  if (installed.contains(QString::fromUtf8(family), Qt::CaseInsensitive)) chosen = QString::fromUtf8(family);
  for (const char* candidate : SUBSTITUTES) {
    if (!chosen.isEmpty()) break;
    if (installed.contains(QString::fromUtf8(candidate), Qt::CaseInsensitive)) chosen = QString::fromUtf8(candidate);
  }
  QFont font(chosen);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(points);
  return font;
}

}  // namespace wzk::ui::qt
