#pragma once
// The compiled-in catalogs' side for the platforms that choose the language
// themselves (Windows, the page) and for their tests.
#include <string>
#include <vector>

namespace wzk {

// The catalogs compiled in, by name ("de", "pt_BR", ...).
std::vector<std::string> CatalogNames();
// Uses the catalog `name` from now on; "" (or a name not compiled in) is English.
// False for a name not compiled in.
bool UseCatalog(const std::string& name);

}  // namespace wzk
