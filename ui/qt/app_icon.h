#pragma once
// The application's icon, for the windows' title bars and the About box.

#include <QIcon>

namespace wzk::ui::qt {

// The embedded 48 x 48 image; while a build has none, the installed theme's
// icon of the same name, else a plain drawn stand-in so windows never go
// without one.
QIcon AppIcon();

}  // namespace wzk::ui::qt
