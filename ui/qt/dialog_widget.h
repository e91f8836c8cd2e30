#pragma once
// The top-level widget of one dialog window: turns the window system's close
// requests, keys and context menu into the dialog's events.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/dialog_layer.h"

namespace wzk::ui::qt {

class DialogWidget : public QWidget {
 public:
  DialogWidget(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}

  // The dialog that gets the events; none before the modal run starts.
  void SetEvents(DialogEvents* events) { m_events = events; }
  // Items of the context menu (where a Linux desktop has no system menu);
  // F1 chooses the first.
  void AddMenuItem(unsigned command, const QString& text) { m_items.push_back({command, text}); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct MenuItem {
    unsigned command;
    QString text;
  };
  DialogEvents* m_events = nullptr;
  std::vector<MenuItem> m_items;
};

}  // namespace wzk::ui::qt
