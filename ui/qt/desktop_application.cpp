#include "ui/qt/desktop_application.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>

namespace wzk::ui::qt {

void PrepareDesktopApplication(const char* desktopEntry) {
  if (desktopEntry) QGuiApplication::setDesktopFileName(QString::fromLatin1(desktopEntry));
  // On X11 Qt hands its window images to a local server through shared
  // memory, and before it paints again where the server may still be
  // reading, it waits for the server: a round trip on every step of the
  // bar, each the longer the busier the machine. Sent over the connection
  // instead, the strip a step paints costs a few kilobytes and no wait; a
  // whole window, drawn far more rarely, well under a millisecond. (Over a
  // remote connection, and on Wayland, this changes nothing.)
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

}  // namespace wzk::ui::qt
