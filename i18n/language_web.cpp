// The page: page.js chooses the language from navigator.languages before the
// program starts, for its own texts and ours alike, and says which on the
// page's <html lang>; the program reads it from there.
#include <emscripten.h>

#include <string>

#include "i18n/tr.h"
#include "i18n/tr_table.h"

namespace wzk {

void ChooseLanguage() {
  char lang[32] = {};
  MAIN_THREAD_EM_ASM({ stringToUTF8(document.documentElement.lang || '', $0, $1); }, lang, sizeof lang);
  std::string name = lang;
  for (char& c : name)
    if (c == '-') c = '_';  // "pt-BR" names the catalog pt_BR
  UseCatalog(name == "en" ? "" : name);
}

}  // namespace wzk
