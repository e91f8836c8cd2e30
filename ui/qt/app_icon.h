#pragma once
// The application's icon, for the windows' title bars and the About box.

#include <QIcon>

namespace wzk::ui::qt {

// The 48 x 48 image embedded in the program.
QIcon AppIcon();

}  // namespace wzk::ui::qt
