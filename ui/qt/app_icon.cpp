#include "ui/qt/app_icon.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QString>

namespace wzk::ui::qt {
namespace {

constexpr int ICON_SIZE = 48;
const char* const EMBEDDED = ":/wzk6804/icon/wzk6804-update-48.png";
const char* const THEME_NAME = "wzk6804-update";

QIcon DrawnStandIn() {
  QPixmap pixmap(ICON_SIZE, ICON_SIZE);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2f, 0x5d, 0x8a));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(2, 8, 44, 32), 12, 12);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(9, 19, 10, 10));
  painter.drawEllipse(QRectF(31, 19, 10, 10));
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

QIcon AppIcon() {
  if (QFile::exists(QString::fromLatin1(EMBEDDED))) return QIcon(QString::fromLatin1(EMBEDDED));
  const QIcon themed = QIcon::fromTheme(QString::fromLatin1(THEME_NAME));
  if (!themed.isNull()) return themed;
  return DrawnStandIn();
}

}  // namespace wzk::ui::qt
