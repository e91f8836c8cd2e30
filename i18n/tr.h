#pragma once
// The owner's language. Every text an owner reads goes through Tr (or TrN for
// a count) with its English text, which is also the catalogs' msgid; a
// literal kept in a table and translated later is marked with N_ so that
// xgettext finds it. What scripts read (JSON Lines, the log, the journal)
// never goes through here and stays English.
//
// On Linux the catalogs are gettext's .mo files under the locale folder,
// read by the C library's libintl with its own choice of language
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); on Windows and on the page they
// are tables made from the same .mo files at build time, and the language is
// the platform's (the user's UI languages, navigator.languages).

#include <string>
#include <vector>

#define N_(text) text

namespace wzk {

// The text in the chosen language, or `msgid` itself where the catalog has
// none (and for ""). The pointer stays valid for the program's life.
const char* Tr(const char* msgid);
// The form of `singular`/`plural` for the count `n`, by the language's rule.
const char* TrN(const char* singular, const char* plural, unsigned long n);
// printf into a std::string: for a translated format with its arguments.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Chooses the language once, at the program's start, before any text is
// shown: the platform's way. Linux: the locale's messages category from the
// environment; Windows: the user's UI languages; the page: the browser's.
void ChooseLanguage();

// The catalog's name ("de", "pt_BR", "zh_TW") for the first of `preferred`
// (in BCP 47 or POSIX form, best first) that one of `available` serves,
// or "" for English. Where the platform picks the language itself (Linux)
// this is not used.
std::string MatchLanguage(const std::vector<std::string>& preferred, const std::vector<std::string>& available);

// The catalog in use: "" for English. Linux: the one libintl found for the
// messages category ("" where it found none).
std::string ChosenLanguage();

}  // namespace wzk
