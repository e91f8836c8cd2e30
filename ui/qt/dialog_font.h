#pragma once
// The font a template's windows are drawn in on this desktop.

#include <QFont>

namespace wzk::ui::qt {

// The template's family when this desktop has it, else the closest sans
// serif font that is installed, at the template's point size.
QFont DialogFont(const char* family, int points);

}  // namespace wzk::ui::qt
