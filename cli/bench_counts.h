#pragma once
// What a bench counts, --repeat alone and with --all alike: each controller
// found ends as one of these, and the bench's exit status and summary come
// from the counts.

#include <cstdio>
#include <string>

#include "cli/flash_command.h"
#include "i18n/tr.h"

namespace wzk::cli {

struct BenchCounts {
  int verified = 0;   // written and verified
  int failed = 0;     // a step failed, or the controller went during the run
  int refused = 0;    // newer than the carried image, and no --force
  int notLoader = 0;  // on the controller's IDs, but not answering as the loader
  int current = 0;    // already at the carried version, left alone (--skip-current)

  // One controller's end, from the exit status of its single update.
  void Count(int exitCode) {
    if (exitCode == EXIT_VERIFIED)
      ++verified;
    else if (exitCode == EXIT_NEWER_REFUSED)
      ++refused;
    else if (exitCode == EXIT_NOT_LOADER)
      ++notLoader;
    else
      ++failed;
  }

  // The worst end there was: a script sees 0 only when every controller
  // found was written and verified (or was current).
  int ExitCode() const {
    if (failed > 0) return EXIT_UPDATE_FAILED;
    if (refused > 0) return EXIT_NEWER_REFUSED;
    if (notLoader > 0) return EXIT_NOT_LOADER;
    return verified + current > 0 ? EXIT_VERIFIED : EXIT_NOT_FOUND;
  }

  // The summary line, every count in it: "2 verified, 1 failed, 0 refused, 0 not the loader, 1 current".
  std::string Line() const {
    const auto n = [](int count) { return static_cast<unsigned long>(count); };
    // TRANSLATORS: the counts at the end of --repeat and --all, joined by ", ".
    return Printf(TrN("%d verified", "%d verified", n(verified)), verified) + ", " +
           Printf(TrN("%d failed", "%d failed", n(failed)), failed) + ", " +
           Printf(TrN("%d refused", "%d refused", n(refused)), refused) + ", " +
           Printf(TrN("%d not the loader", "%d not the loader", n(notLoader)), notLoader) + ", " +
           Printf(TrN("%d current", "%d current", n(current)), current);
  }
};

}  // namespace wzk::cli
