#include "ui/qt/dialog_widget.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace wzk::ui::qt {

void DialogWidget::closeEvent(QCloseEvent* event) {
  // The dialog decides whether and when the window goes (it stops its
  // monitor first); the window only ends through EndDialog.
  event->ignore();
  if (m_events) m_events->OnClose();
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  if (!m_events || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // As the dialog manager does: Enter presses the push button that has
      // the focus, and only elsewhere means OK.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
        button->click();
      } else {
        m_events->OnOK();
      }
      break;
    case Qt::Key_Escape:
      m_events->OnCancel();
      break;
    case Qt::Key_F1:
      if (m_items.empty()) {
        QWidget::keyPressEvent(event);
        return;
      }
      m_events->OnSysCommand(m_items.front().command);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
  if (!m_events || m_items.empty()) {
    event->ignore();
    return;
  }
  QMenu menu(this);
  for (const MenuItem& item : m_items) menu.addAction(item.text)->setData(item.command);
  const QAction* chosen = menu.exec(event->globalPos());
  if (!chosen) return;
  // Handled once the click that opened the menu is over, as a system-menu
  // command comes after the menu has closed: a dialog it opens then runs in
  // the window's own loop, not inside the mouse press. Dropped if the window
  // goes first.
  const unsigned command = chosen->data().toUInt();
  QTimer::singleShot(0, this, [this, command] {
    if (m_events) m_events->OnSysCommand(command);
  });
}

}  // namespace wzk::ui::qt
