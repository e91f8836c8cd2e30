// Linux: the C library's libintl reads the .mo files of the locale folder
// beside the program (<prefix>/share/locale for <prefix>/bin, so both an
// installed program and one in the build tree find their own catalogs).
#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <climits>
#include <cstring>
#include <string>

#include "i18n/tr.h"

namespace wzk {
namespace {

constexpr const char* DOMAIN = "wzk6804-update";

std::string LocaleFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return WZK_LOCALEDIR;
  std::string exe(path, static_cast<std::size_t>(length));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return WZK_LOCALEDIR;
  const std::string bin = exe.substr(0, slash);
  const std::size_t up = bin.rfind('/');
  std::string folder = (up == std::string::npos ? std::string(".") : bin.substr(0, up)) + "/share/locale";
  if (access(folder.c_str(), R_OK | X_OK) != 0) return WZK_LOCALEDIR;
  return folder;
}

}  // namespace

void ChooseLanguage() {
  // Messages and the character type only: numbers and times stay as the C
  // locale writes them, so that the log and the JSON never change with it.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  bindtextdomain(DOMAIN, LocaleFolder().c_str());
  bind_textdomain_codeset(DOMAIN, "UTF-8");
}

const char* Tr(const char* msgid) {
  if (!msgid || !*msgid) return "";
  return dgettext(DOMAIN, msgid);
}

const char* TrN(const char* singular, const char* plural, unsigned long n) {
  return dngettext(DOMAIN, singular, plural, n);
}

std::string ChosenLanguage() {
  // Every catalog's header names its language: "" means none was found.
  const char* header = dgettext(DOMAIN, "");
  const char* field = header ? std::strstr(header, "Language: ") : nullptr;
  if (!field) return "";
  field += std::strlen("Language: ");
  return std::string(field, std::strcspn(field, "\n"));
}

}  // namespace wzk
