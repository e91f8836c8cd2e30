// Windows and the page: the catalogs compiled in (i18n/catalog_table.h); the
// language is chosen by each platform's ChooseLanguage through UseCatalog.
#include <cstring>

#include "i18n/catalog_table.h"
#include "i18n/tr.h"
#include "i18n/tr_table.h"

namespace wzk {
namespace {

const catalogs::Catalog* g_catalog = nullptr;  // set once at the start, before any thread reads it

// Halves the range from low up to but excluding high, which needs the entries sorted by msgid in
// strcmp's byte order; otherwise existing texts would be missed.
const catalogs::Entry* Find(const char* msgid) {
  if (!g_catalog || !msgid || !*msgid) return nullptr;
  std::size_t low = 0, high = g_catalog->count;
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const int order = std::strcmp(g_catalog->entries[middle].msgid, msgid);
    if (order == 0) return &g_catalog->entries[middle];
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> CatalogNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < catalogs::CATALOG_COUNT; ++i) names.emplace_back(catalogs::CATALOGS[i].name);
  return names;
}

bool UseCatalog(const std::string& name) {
  // Cleared first, so a name that matches nothing leaves English in use instead of the previous
  // catalog.
  g_catalog = nullptr;
  for (std::size_t i = 0; i < catalogs::CATALOG_COUNT; ++i)
    if (name == catalogs::CATALOGS[i].name) g_catalog = &catalogs::CATALOGS[i];
  return g_catalog != nullptr || name.empty();
}

std::string ChosenLanguage() { return g_catalog ? g_catalog->name : ""; }

const char* Tr(const char* msgid) {
  // The forms lie one after another, each ended by a NUL, so this reads as the first.
  if (const catalogs::Entry* entry = Find(msgid)) return entry->forms;
  return msgid && *msgid ? msgid : "";
}

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  // Only the singular is looked up; the plural serves just the English fallback.
  if (const catalogs::Entry* entry = Find(singular)) {
    unsigned long form = g_catalog->plural(n);
    // Each step skips one form and its NUL: with forms "a" and "b", form 1 moves text 2 bytes to
    // "b". An index past the last form stays on the last.
    const char* text = entry->forms;
    const char* const end = entry->forms + entry->formsLength;
    while (form-- > 0 && text + std::strlen(text) + 1 < end) text += std::strlen(text) + 1;
    return text;
  }
  return n == 1 ? singular : plural;
}

}  // namespace wzk
