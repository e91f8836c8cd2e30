#pragma once
// The About box, reached from the main window's system menu.
#include "ui/dialog_layer.h"

namespace wzk::ui {

class CAboutDlg : public Dialog {
 public:
  CAboutDlg(Platform& platform, Dialog* parent) : Dialog(platform, AboutDialogTemplate(), parent) {}
};

}  // namespace wzk::ui
