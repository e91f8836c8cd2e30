#include "ui/win32/win32_dialog_template.h"

#include <commctrl.h>

#include <string>

#include "i18n/tr.h"

namespace wzk::ui::win32 {
namespace {

// Atoms of the predefined control classes, written as 0xFFFF followed by the atom.
constexpr WORD CLASS_BUTTON = 0x0080;
constexpr WORD CLASS_EDIT = 0x0081;
constexpr WORD CLASS_STATIC = 0x0082;
constexpr WORD ORDINAL = 0xFFFF;

}  // namespace

DWORD Win32DialogTemplate::DialogStyle(const DialogTemplate& dialog) {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  if (dialog.minimizeBox) style |= WS_MINIMIZEBOX;
  if (dialog.modalFrame) style |= DS_MODALFRAME;
  if (dialog.visible) style |= WS_VISIBLE;
  return style;
}

DWORD Win32DialogTemplate::DialogExStyle(const DialogTemplate& dialog) {
  return dialog.appWindow ? WS_EX_APPWINDOW : 0;
}

DWORD Win32DialogTemplate::ControlStyle(const ControlTemplate& control) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  switch (control.kind) {
    case ControlKind::PUSH_BUTTON: style |= BS_PUSHBUTTON; break;
    case ControlKind::DEFAULT_PUSH_BUTTON: style |= BS_DEFPUSHBUTTON; break;
    case ControlKind::GROUP_BOX: style |= BS_GROUPBOX; break;
    case ControlKind::LABEL: style |= SS_LEFT; break;
    case ControlKind::ICON: style |= SS_ICON; break;
    case ControlKind::EDIT: style |= control.align == TextAlign::CENTER ? ES_CENTER : ES_LEFT; break;
    case ControlKind::PROGRESS_BAR: break;
  }
  if (control.readOnly) style |= ES_READONLY;
  if (control.autoHScroll) style |= ES_AUTOHSCROLL;
  if (control.smooth) style |= PBS_SMOOTH;
  if (control.border) style |= WS_BORDER;
  if (control.tabStop) style |= WS_TABSTOP;
  if (control.disabled) style |= WS_DISABLED;
  if (control.group) style |= WS_GROUP;
  return style;
}

Win32DialogTemplate::Win32DialogTemplate(const DialogTemplate& dialog) {
  // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy.
  Dword(DialogStyle(dialog));
  Dword(DialogExStyle(dialog));
  Word(static_cast<WORD>(dialog.controls.size()));
  Word(0);
  Word(0);
  Word(static_cast<WORD>(dialog.width));
  Word(static_cast<WORD>(dialog.height));
  Word(0);  // no menu
  Word(0);  // the dialog class
  Text(Tr(dialog.caption));
  Word(static_cast<WORD>(dialog.fontPoints));  // DS_SETFONT: point size, then face name
  Text(dialog.fontName);

  for (const ControlTemplate& c : dialog.controls) {
    AlignToDword();  // every DLGITEMTEMPLATE starts on a DWORD boundary
    Dword(ControlStyle(c));
    Dword(0);
    Word(static_cast<WORD>(c.x));
    Word(static_cast<WORD>(c.y));
    Word(static_cast<WORD>(c.width));
    Word(static_cast<WORD>(c.height));
    Word(static_cast<WORD>(c.id));  // ID_NONE is 0xFFFF, as the system's own statics
    switch (c.kind) {
      case ControlKind::PUSH_BUTTON:
      case ControlKind::DEFAULT_PUSH_BUTTON:
      case ControlKind::GROUP_BOX:
        Word(ORDINAL);
        Word(CLASS_BUTTON);
        break;
      case ControlKind::LABEL:
      case ControlKind::ICON:
        Word(ORDINAL);
        Word(CLASS_STATIC);
        break;
      case ControlKind::EDIT:
        Word(ORDINAL);
        Word(CLASS_EDIT);
        break;
      case ControlKind::PROGRESS_BAR:
        Text(PROGRESS_CLASSA);
        break;
    }
    if (c.kind == ControlKind::ICON) {
      // An icon static's text is the icon's resource number, loaded from the
      // module the dialog was created with.
      Word(ORDINAL);
      Word(static_cast<WORD>(c.iconId));
    } else {
      Text(Tr(c.text));
    }
    Word(0);  // no creation data
  }
}

void Win32DialogTemplate::Dword(DWORD value) {
  Word(LOWORD(value));
  Word(HIWORD(value));
}

void Win32DialogTemplate::Text(const char* text) {
  // The program's texts are UTF-8 in every language; the dialog is made with
  // the wide calls, so that any script shows on any Windows.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);  // with the terminator
  if (length <= 0) {
    Word(0);
    return;
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  for (wchar_t ch : wide) Word(static_cast<WORD>(ch));
}

void Win32DialogTemplate::AlignToDword() {
  if (m_words.size() % 2 != 0) Word(0);
}

}  // namespace wzk::ui::win32
