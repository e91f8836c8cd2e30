/*
 * Builds the application icon from a PNG in Qt's resource system.
 */
#include "ui/qt/app_icon.h"

#include <QString>

namespace wzk::ui::qt {

QIcon AppIcon() { return QIcon(QStringLiteral(":/wzk6804/icon/wzk6804-update-48.png")); }

}  // namespace wzk::ui::qt
