#pragma once
// The dialog layer on Qt Widgets. Construct it, and make its windows, on the
// UI thread after the QApplication.

#include <functional>
#include <memory>

#include "ui/dialog_layer.h"

namespace wzk::ui::qt {

class QtDialogWindow;

class QtPlatform : public Platform {
 public:
  // Called with every window it makes, before the window runs: where the
  // Linux executables add what only they show (advice, the demo's own steps).
  using WindowHook = std::function<void(QtDialogWindow&)>;

  QtPlatform() = default;
  explicit QtPlatform(WindowHook hook) : m_hook(std::move(hook)) {}

  std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override;

 private:
  WindowHook m_hook;
};

}  // namespace wzk::ui::qt
