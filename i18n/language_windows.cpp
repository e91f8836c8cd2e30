// Windows: the user's UI languages, best first, as the system lists them
// (Vista and later); on older systems the one UI language, by its ISO names.
#include "i18n/language_windows.h"

#include <windows.h>

#include <string>
#include <vector>

#include "i18n/tr.h"
#include "i18n/tr_table.h"

namespace wzk {
namespace {

using PreferredLanguages = BOOL(WINAPI*)(DWORD, PULONG, PWSTR, PULONG);

std::string Narrow(const wchar_t* name) {
  std::string narrow;
  for (const wchar_t* c = name; *c; ++c) narrow += static_cast<char>(*c < 0x80 ? *c : '?');
  return narrow;
}

}  // namespace

KernelFunction LookUpInKernel(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // GetProcAddress gives every function as one type; going through void (*)() says so.
  return kernel ? reinterpret_cast<KernelFunction>(GetProcAddress(kernel, name)) : nullptr;
}

std::vector<std::string> UserLanguages(KernelLookUp lookUp) {
  std::vector<std::string> preferred;
  // Looked up rather than imported, so that the program still starts where the system lacks it.
  const auto list = reinterpret_cast<PreferredLanguages>(lookUp("GetUserPreferredUILanguages"));
  ULONG count = 0, length = 0;
  if (list && list(MUI_LANGUAGE_NAME, &count, nullptr, &length) && length > 0) {
    std::wstring names(length, L'\0');
    if (list(MUI_LANGUAGE_NAME, &count, names.data(), &length))
      // A list of names each ended by a null, the whole ended by another.
      for (const wchar_t* name = names.c_str(); *name; name += wcslen(name) + 1) preferred.push_back(Narrow(name));
  }
  if (preferred.empty()) {
    const LCID ui = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    wchar_t language[16] = {}, region[16] = {};
    if (GetLocaleInfoW(ui, LOCALE_SISO639LANGNAME, language, 16) > 0) {
      std::string name = Narrow(language);
      if (GetLocaleInfoW(ui, LOCALE_SISO3166CTRYNAME, region, 16) > 0) name += "-" + Narrow(region);
      preferred.push_back(name);
    }
  }
  return preferred;
}

void ChooseLanguage() { UseCatalog(MatchLanguage(UserLanguages(), CatalogNames())); }

}  // namespace wzk
