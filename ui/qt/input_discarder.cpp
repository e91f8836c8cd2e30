/*
 * Holds an application-wide event filter for as long as the object lives: the constructor hooks it
 * to the application object, so it sees events before their receivers do, and a true result ends
 * an event's delivery there.
 */
#include "ui/qt/input_discarder.h"

#include <QCoreApplication>
#include <QEvent>

namespace wzk::ui::qt {

InputDiscarder::InputDiscarder() { QCoreApplication::instance()->installEventFilter(this); }

InputDiscarder::~InputDiscarder() { QCoreApplication::instance()->removeEventFilter(this); }

bool InputDiscarder::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Accepted, so that no shortcut fires; the key press that follows is eaten below.
      event->accept();
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
      return true;
    default:
      // Paint, timer and socket notifier events, among others, still reach their receivers, so an
      // event loop run meanwhile keeps drawing and waking.
      return false;
  }
}

}  // namespace wzk::ui::qt
