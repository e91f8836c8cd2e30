// The page: the browser's languages, best first (navigator.languages, which
// a worker sees as well as the page).
#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/tr.h"
#include "i18n/tr_table.h"

namespace wzk {
namespace {

// The list joined by commas, in memory the caller frees.
EM_JS(char*, wzk_browser_languages, (), {
  var list = (navigator.languages && navigator.languages.length) ? navigator.languages : [navigator.language || ""];
  return stringToNewUTF8(Array.prototype.join.call(list, ","));
});

}  // namespace

void ChooseLanguage() {
  char* joined = wzk_browser_languages();
  std::vector<std::string> preferred;
  std::string all = joined ? joined : "";
  std::free(joined);
  for (std::size_t start = 0; start <= all.size();) {
    const std::size_t comma = std::min(all.find(',', start), all.size());
    if (comma > start) preferred.push_back(all.substr(start, comma - start));
    start = comma + 1;
  }
  UseCatalog(MatchLanguage(preferred, CatalogNames()));
}

}  // namespace wzk
