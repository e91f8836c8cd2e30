#pragma once
// Qt's own texts in the owner's language: what Qt itself writes into the
// windows (a read-only field's context menu, "&Copy" and "Select All", and
// any standard button or shortcut name) comes from Qt's catalogs, not the
// program's, and stays English unless they are loaded too.

#include <QTranslator>
#include <string>

namespace wzk::ui::qt {

// While it lives, Qt's catalog for `language` (the program's own choice,
// wzk::ChosenLanguage(): "de", "pt_BR", "zh_TW") is installed in the
// application. Make it after the QApplication and before any window, and
// let it end before the application does. English, the pseudo-locale and a
// language Qt has no catalog for (or a machine without Qt's catalogs, an
// optional package) leave Qt's texts in English.
class QtTranslations {
 public:
  explicit QtTranslations(const std::string& language);
  ~QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;

  // Whether a catalog was found and installed.
  bool Installed() const { return m_installed; }

 private:
  QTranslator m_translator;
  bool m_installed = false;
};

}  // namespace wzk::ui::qt
