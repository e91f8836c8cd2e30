#pragma once
// What the Windows dialog manager makes of a dialog template, made with Qt
// Widgets from the program's own description: the window's flags, and its
// controls placed in dialog units and named for screen readers.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "ui/dialog_template.h"
#include "ui/qt/dialog_units.h"

namespace wzk::ui::qt {

// The window flags the description asks for; `owned`: a window over another one.
Qt::WindowFlags DialogFlags(const DialogTemplate& dialog, bool owned);

// The controls of the description, children of `window` in tab order, by
// their IDs (those without one are left out, as the system leaves them
// unreachable by ID). A push button's click calls `clicked` with its ID.
std::map<int, QPointer<QWidget>> MakeControls(const DialogTemplate& dialog, const DialogUnits& units,
                                              QWidget& window, const std::function<void(int id)>& clicked);

}  // namespace wzk::ui::qt
