// Windows: the user's UI languages, best first, as the system lists them.
#include <windows.h>

#include <string>
#include <vector>

#include "i18n/tr.h"
#include "i18n/tr_table.h"

namespace wzk {

void ChooseLanguage() {
  ULONG count = 0, length = 0;
  std::vector<std::string> preferred;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) && length > 0) {
    std::wstring names(length, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &length)) {
      // A list of names each ended by a null, the whole ended by another.
      for (const wchar_t* name = names.c_str(); *name; name += wcslen(name) + 1) {
        std::string narrow;
        for (const wchar_t* c = name; *c; ++c) narrow += static_cast<char>(*c < 0x80 ? *c : '?');
        preferred.push_back(narrow);
      }
    }
  }
  if (preferred.empty()) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
      std::string narrow;
      for (const wchar_t* c = name; *c; ++c) narrow += static_cast<char>(*c < 0x80 ? *c : '?');
      preferred.push_back(narrow);
    }
  }
  UseCatalog(MatchLanguage(preferred, CatalogNames()));
}

}  // namespace wzk
