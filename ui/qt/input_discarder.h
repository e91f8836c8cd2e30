#pragma once
// While one of these exists, user input to every window of the application
// (mouse buttons, wheel, keys, context menus, close requests) is eaten, not
// deferred: what the user did while the UI thread was busy never happens.

#include <QObject>

namespace wzk::ui::qt {

class InputDiscarder : public QObject {
 public:
  InputDiscarder();   // installs itself on the application
  ~InputDiscarder() override;
  InputDiscarder(const InputDiscarder&) = delete;
  InputDiscarder& operator=(const InputDiscarder&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace wzk::ui::qt
