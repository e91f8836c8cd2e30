#pragma once
// What the Linux executables set up before their QApplication: the name the
// desktop knows the program by, and how the windows reach the X server.

namespace wzk::ui::qt {

// The base name of wzk6804-update's desktop entry (resources/linux). On
// Wayland it is the window's application id, by which the dock and the
// window switcher find the entry's icon and name; on X11 Qt gives it to the
// window manager beside the window's class.
inline constexpr char DESKTOP_ENTRY[] = "wzk6804-update";

// Call before the QApplication is made, and before any other thread starts
// (it sets the process's environment). `desktopEntry` is the program's
// desktop entry without ".desktop", or nullptr for a program that has none
// (the window then keeps Qt's default application id, the executable's name).
void PrepareDesktopApplication(const char* desktopEntry);

}  // namespace wzk::ui::qt
