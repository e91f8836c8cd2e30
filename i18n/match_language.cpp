#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "i18n/tr.h"

namespace wzk {
namespace {

// "zh-Hant-TW", "pt_BR.UTF-8", "de_DE@euro" -> lower-case language, the
// script if any, and the upper-case region if any.
struct Tag {
  std::string language, script, region;
};

Tag Parse(std::string text) {
  text = text.substr(0, text.find_first_of(".@"));
  Tag tag;
  std::size_t start = 0;
  for (int part = 0; start <= text.size(); ++part) {
    const std::size_t end = std::min(text.find_first_of("-_", start), text.size());
    std::string piece = text.substr(start, end - start);
    if (part == 0) {
      for (char& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      tag.language = piece;
    } else if (piece.size() == 4 && tag.script.empty() && tag.region.empty()) {
      for (char& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      tag.script = piece;
    } else if ((piece.size() == 2 || piece.size() == 3) && tag.region.empty()) {
      for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      tag.region = piece;
    }
    start = end + 1;
  }
  return tag;
}

bool Has(const std::vector<std::string>& available, const std::string& name) {
  return std::find(available.begin(), available.end(), name) != available.end();
}

}  // namespace

std::string MatchLanguage(const std::vector<std::string>& preferred, const std::vector<std::string>& available) {
  for (const std::string& wanted : preferred) {
    const Tag tag = Parse(wanted);
    if (tag.language.empty()) continue;
    // English is the source: a user who puts it first gets it, before any catalog.
    if (tag.language == "en") return "";
    std::string region = tag.region;
    if (tag.language == "zh") {
      // Chinese is written in two scripts; the script decides, else the region does.
      if (tag.script == "Hant" || (tag.script.empty() && (region == "TW" || region == "HK" || region == "MO")))
        region = "TW";
      else
        region = "CN";
    }
    if (!region.empty() && Has(available, tag.language + "_" + region)) return tag.language + "_" + region;
    if (Has(available, tag.language)) return tag.language;
    // A language that has one catalog for a region only ("pt_BR") serves its other regions too,
    // as the nearest there is, unlike falling back to English.
    for (const std::string& name : available)
      if (name.rfind(tag.language + "_", 0) == 0) return name;
  }
  return "";
}

std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace wzk
