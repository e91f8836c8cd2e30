#pragma once
// The catalogs compiled in, for the builds without libintl (Windows, the
// page): made at build time from the same .mo files the Linux build installs
// (i18n/make_tables.py). Entries are sorted by msgid as strcmp orders them.

#include <cstddef>

namespace wzk::catalogs {

struct Entry {
  const char* msgid;  // the singular's, for a text with plural forms
  const char* forms;  // the translation; for plural forms, each ended by '\0'
  std::size_t formsLength;
};

struct Catalog {
  const char* name;  // "de", "pt_BR", ...
  const Entry* entries;
  std::size_t count;
  unsigned long (*plural)(unsigned long n);  // the catalog's Plural-Forms rule
};

extern const Catalog CATALOGS[];
extern const std::size_t CATALOG_COUNT;

}  // namespace wzk::catalogs
