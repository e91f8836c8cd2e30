#pragma once
// A dialog template as the Windows dialog manager reads it (DLGTEMPLATE and
// its DLGITEMTEMPLATEs, in memory), made from the program's own description,
// so that the system does the dialog-unit conversion with the dialog's font.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/dialog_template.h"

namespace wzk::ui::win32 {

class Win32DialogTemplate {
 public:
  explicit Win32DialogTemplate(const DialogTemplate& dialog);

  // Valid while this object lives; DWORD-aligned as the dialog manager needs.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

  // The window and control styles the description asks for.
  static DWORD DialogStyle(const DialogTemplate& dialog);
  static DWORD DialogExStyle(const DialogTemplate& dialog);
  static DWORD ControlStyle(const ControlTemplate& control);

 private:
  void Word(WORD value) { m_words.push_back(value); }
  void Dword(DWORD value);
  void Text(const char* text);  // system code page in, UTF-16 and its terminator out
  void AlignToDword();

  std::vector<WORD> m_words;  // WORD units; the allocation itself is aligned more strictly
};

}  // namespace wzk::ui::win32
