// The page: page.js chooses the language from navigator.languages before the
// program starts, for its own texts and ours alike, and says which on the
// page's <html lang>; the program reads it from there (language_web.js).
#include <string>

#include "i18n/tr.h"
#include "i18n/tr_table.h"

extern "C" void wzk_page_language(char* buffer, int size);

namespace wzk {

void ChooseLanguage() {
  char lang[32] = {};
  wzk_page_language(lang, static_cast<int>(sizeof lang));
  std::string name = lang;
  for (char& c : name)
    if (c == '-') c = '_';  // "pt-BR" names the catalog pt_BR
  UseCatalog(name == "en" ? "" : name);
}

}  // namespace wzk
