// wzk6804-flash.exe: the update from a Windows console.
#include <windows.h>

#include <cstdlib>
#include <iostream>

#include "i18n/tr.h"
#include "app/flash/flash_context.h"
#include "cli/flash_command.h"
#include "system/console_break_windows.h"
#include "system/execution_state_windows.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

int main(int argc, char** argv) {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  // The texts are UTF-8: the console is told so while the program runs, and
  // given its own code page back at the end.
  static const UINT consoleCodePage = GetConsoleOutputCP();
  if (!wzk::ChosenLanguage().empty() && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    std::atexit([] { SetConsoleOutputCP(consoleCodePage); });
  // --all redraws its lines in place with the terminal's escape sequences.
  if (HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE); console != INVALID_HANDLE_VALUE) {
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  wzk::cli::StopFlag benchStop;  // outlives the handler below
  wzk::ConsoleBreakHold breaks;
  wzk::ExecutionStateGuard awake;  // no sleep while a run writes the controller
  wzk::RunGuards guards{&breaks, &awake};

  wzk::cli::FlashContext context = wzk::FlashProgramContext(guards, benchStop);
  context.stopOnSignal = [&breaks, &benchStop] {
    breaks.OnBreak([&benchStop](DWORD) { benchStop.Request(); });
  };
  const int code = wzk::cli::RunFlash({argv + 1, argv + argc}, context);
  std::cout.flush();
  return code;
}
