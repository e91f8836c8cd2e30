#include "ui/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>

namespace wzk::ui::qt {

QtTranslations::QtTranslations(const std::string& language) {
  // English is what Qt writes anyway; the pseudo-locale ("en@pseudo") marks
  // the program's texts only, so Qt's stay as they are there too.
  if (language.empty() || language == "en" || language.rfind("en_", 0) == 0 || language.rfind("en@", 0) == 0) return;
  // The catalogs are named as the program's are ("qtbase_pt_BR.qm",
  // "qtbase_zh_TW.qm"); for a region Qt has none for, QTranslator tries the
  // language alone next.
  const QString name = QStringLiteral("qtbase_") + QString::fromStdString(language);
  if (!m_translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
  m_installed = QCoreApplication::installTranslator(&m_translator);
}

QtTranslations::~QtTranslations() {
  if (m_installed) QCoreApplication::removeTranslator(&m_translator);
}

}  // namespace wzk::ui::qt
