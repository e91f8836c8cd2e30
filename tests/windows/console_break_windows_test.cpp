// The console's Ctrl-C, Ctrl-Break and close events held during a run: the
// handler Windows calls, driven as Windows drives it, from another thread.
#include "system/console_break_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>

namespace wzk {
namespace {

using namespace std::chrono_literals;

// Blocks in get() until HandleEvent has answered, so it suits only events answered at once. A
// close event sent this way during a hold would keep the caller from ever reaching Release().
BOOL FromAnotherThread(ConsoleBreakHold& hold, DWORD event) {
  return std::async(std::launch::async, [&] { return hold.HandleEvent(event); }).get();
}

TEST(ConsoleBreakHold, BreaksDuringARunAreKeptForItsEnd) {
  for (DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    SCOPED_TRACE(event);
    ConsoleBreakHold hold;
    // CTRL_C_EVENT is 0 and CTRL_BREAK_EVENT is 1, so -1 can stand for no break delivered.
    std::atomic<int> got{-1};
    hold.OnBreak([&](DWORD e) { got = static_cast<int>(e); });
    hold.Hold();
    EXPECT_EQ(FromAnotherThread(hold, event), TRUE) << "dealt with: the process goes on";
    EXPECT_EQ(got, -1) << "nothing happens during the run";
    hold.Release();
    EXPECT_EQ(got, static_cast<int>(event)) << "and takes effect once it is over";

    // Without this reset the value left by Release() would satisfy the last check.
    got = -1;
    EXPECT_EQ(FromAnotherThread(hold, event), TRUE);
    EXPECT_EQ(got, static_cast<int>(event)) << "between runs at once";
  }
}

TEST(ConsoleBreakHold, WithoutAHandlerOutsideARunTheDefaultEndsTheProcess) {
  ConsoleBreakHold hold;
  // FALSE tells Windows to go on to the next handler, in the end its default one.
  for (DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_CLOSE_EVENT}})
    EXPECT_EQ(FromAnotherThread(hold, event), FALSE) << event;
}

TEST(ConsoleBreakHold, CloseDuringARunIsAnsweredOnlyAfterIt) {
  ConsoleBreakHold hold;
  hold.Hold();
  // Started without waiting, since this thread must still call Release(). Declared after hold, the
  // future is destroyed first and joins its thread while hold still exists.
  auto answer = std::async(std::launch::async, [&] { return hold.HandleEvent(CTRL_CLOSE_EVENT); });
  EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout) << "the run goes on";
  hold.Release();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), FALSE) << "then the default handler ends the process";
}

}  // namespace
}  // namespace wzk
