/*
 * Holds the layout of both dialogs as compile-time tables and hands them out by reference. Each
 * control array is defined before the dialog that points at it, because the dialog keeps only a
 * span over the array and copies nothing. The tables are constant and live as long as the program,
 * so callers may keep the references and read them from any thread.
 */
#include "ui/dialog_template.h"

#include "i18n/tr.h"

namespace wzk::ui {
namespace {

using enum ControlKind;

// Array order is tab order, so the Update button comes first although it sits near the bottom, and
// moving an entry changes keyboard navigation. The right edges line up by sum: the device field
// ends at 65 + 141 = 206, as the progress bar does at 9 + 197.
constexpr ControlTemplate MAIN_CONTROLS[] = {
    {.kind = PUSH_BUTTON, .id = ID_UPDATE_BUTTON, .text = N_("Update"), .x = 76, .y = 157, .width = 60, .height = 16,
     .tabStop = true, .disabled = true},
    {.kind = GROUP_BOX, .id = ID_NONE, .text = N_("Device Information:"), .x = 4, .y = 7, .width = 207, .height = 62},
    {.kind = GROUP_BOX, .id = ID_NONE, .text = N_("File Information:"), .x = 4, .y = 75, .width = 206, .height = 38},
    {.kind = LABEL, .id = ID_NONE, .text = N_("Device Version:"), .x = 26, .y = 49, .width = 61, .height = 8, .group = true},
    {.kind = EDIT, .id = ID_DEVICE_VERSION_FIELD, .text = "", .x = 102, .y = 46, .width = 104, .height = 14,
     .align = TextAlign::CENTER, .tabStop = true, .readOnly = true, .border = true, .autoHScroll = true},
    {.kind = LABEL, .id = ID_NONE, .text = N_("File Version:"), .x = 25, .y = 94, .width = 55, .height = 8, .group = true},
    {.kind = EDIT, .id = ID_FILE_VERSION_FIELD, .text = "", .x = 101, .y = 91, .width = 104, .height = 14,
     .align = TextAlign::CENTER, .tabStop = true, .readOnly = true, .border = true, .autoHScroll = true},
    {.kind = LABEL, .id = ID_NONE, .text = N_("Device:"), .x = 26, .y = 25, .width = 29, .height = 8, .group = true},
    {.kind = EDIT, .id = ID_DEVICE_FIELD, .text = "", .x = 65, .y = 20, .width = 141, .height = 14,
     .tabStop = true, .readOnly = true, .border = true, .autoHScroll = true},
    {.kind = GROUP_BOX, .id = ID_NONE, .text = N_("Update Progress"), .x = 3, .y = 120, .width = 208, .height = 59},
    {.kind = PROGRESS_BAR, .id = ID_PROGRESS_BAR, .text = "", .x = 9, .y = 136, .width = 197, .height = 15,
     .border = true, .smooth = true},
};

// The icon entry leaves its text empty and is found through iconId; its right edge, 11 + 20 = 31,
// stays clear of the label at 37.
constexpr ControlTemplate ABOUT_CONTROLS[] = {
    {.kind = LABEL, .id = ID_NONE, .text = N_("wzk6804 firmware update V2.23.20170114"), .x = 37, .y = 16,
     .width = 159, .height = 26},
    {.kind = DEFAULT_PUSH_BUTTON, .id = ID_OK_BUTTON, .text = N_("OK"), .x = 141, .y = 37, .width = 50, .height = 14,
     .tabStop = true},
    {.kind = ICON, .id = ID_NONE, .text = "", .x = 11, .y = 17, .width = 20, .height = 20, .iconId = ID_APP_ICON},
};

constexpr DialogTemplate MAIN_DIALOG{
    .id = ID_MAIN_DIALOG, .caption = N_("wzk6804 firmware update"), .fontName = "MS Sans Serif", .fontPoints = 8,
    .width = 215, .height = 184, .minimizeBox = true, .modalFrame = true, .visible = true, .appWindow = true,
    .controls = MAIN_CONTROLS};

constexpr DialogTemplate ABOUT_DIALOG{
    .id = ID_ABOUT_DIALOG, .caption = N_("About"), .fontName = "MS Sans Serif", .fontPoints = 8,
    .width = 205, .height = 60, .minimizeBox = false, .modalFrame = false, .visible = false, .appWindow = false,
    .controls = ABOUT_CONTROLS};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return MAIN_DIALOG; }
const DialogTemplate& AboutDialogTemplate() { return ABOUT_DIALOG; }

// Only 101 yields text; a dialog's number such as 100 gives null, so check before use.
const char* ResourceText(int id) { return id == ID_ABOUT_STRING ? N_("&About.") : nullptr; }

}  // namespace wzk::ui
