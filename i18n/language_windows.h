#pragma once
// Windows: the user's UI languages, as the system lists them. The list of
// Vista and later (GetUserPreferredUILanguages) is looked up in kernel32 at
// run time rather than imported, so that the program still loads where the
// system lacks it; there, or where the call fails, the one UI language of
// older systems (GetUserDefaultUILanguage) is taken.

#include <string>
#include <vector>

namespace wzk {

using KernelFunction = void (*)();
// Finds a function of kernel32 by its name, or null where it has none.
using KernelLookUp = KernelFunction (*)(const char* name);
KernelFunction LookUpInKernel(const char* name);  // GetProcAddress

// The user's UI languages, best first, by their names ("de-DE", "pt-BR");
// empty where the system names none.
std::vector<std::string> UserLanguages(KernelLookUp lookUp = LookUpInKernel);

}  // namespace wzk
