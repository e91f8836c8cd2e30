#pragma once
// The two dialogs described once, as data. Every implementation of the dialog
// layer builds its windows from these: positions and sizes are in dialog
// units, which each platform converts with the dialog font's metrics.

#include <cstdint>
#include <span>

namespace wzk::ui {

// Resource and control numbers.
inline constexpr int ID_OK_BUTTON = 1;       // the About box's OK; also what Enter ends a dialog with
inline constexpr int ID_CANCEL = 2;          // what Esc and the close box end a dialog with
inline constexpr int ID_ABOUT_DIALOG = 100;
inline constexpr int ID_ABOUT_STRING = 101;  // "&About."
inline constexpr int ID_MAIN_DIALOG = 102;
inline constexpr int ID_APP_ICON = 128;
inline constexpr int ID_UPDATE_BUTTON = 1000;
inline constexpr int ID_DEVICE_VERSION_FIELD = 1008;
inline constexpr int ID_FILE_VERSION_FIELD = 1010;
inline constexpr int ID_DEVICE_FIELD = 1014;
inline constexpr int ID_PROGRESS_BAR = 1017;
inline constexpr int ID_NONE = -1;  // labels and group boxes
inline constexpr unsigned ABOUT_COMMAND = 0x0010;  // system-menu command of the About item

enum class ControlKind { PUSH_BUTTON, DEFAULT_PUSH_BUTTON, GROUP_BOX, LABEL, EDIT, PROGRESS_BAR, ICON };
enum class TextAlign { LEFT, CENTER };

struct ControlTemplate {
  ControlKind kind;
  int id;
  const char* text;  // "" for none; for ICON the text is unused and iconId names the icon
  int x, y, width, height;
  TextAlign align = TextAlign::LEFT;
  bool tabStop = false;
  bool disabled = false;     // at creation
  bool group = false;        // starts a group
  bool readOnly = false;
  bool border = false;
  bool autoHScroll = false;
  bool smooth = false;       // progress bar drawn as one bar, not blocks
  int iconId = 0;
};

struct DialogTemplate {
  int id;
  const char* caption;
  const char* fontName;
  int fontPoints;
  int width, height;
  bool minimizeBox;  // both are pop-ups with caption and system menu
  bool modalFrame;
  bool visible;
  bool appWindow;    // shown on the task bar
  std::span<const ControlTemplate> controls;  // in tab order
};

const DialogTemplate& MainDialogTemplate();   // 102
const DialogTemplate& AboutDialogTemplate();  // 100
// The string resource `id`, or nullptr when there is none.
const char* ResourceText(int id);

}  // namespace wzk::ui
