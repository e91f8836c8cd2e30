// SIGINT, SIGTERM and SIGHUP held during a run and taking effect after it,
// whichever thread the kernel would have delivered them to; and the real
// wzk6804-flash holding a SIGTERM sent in the middle of an update on the
// simulated controller.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "system/signal_hold_linux.h"

extern char** environ;

namespace wzk {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

struct SignalCase {
  int signal;
  const char* name;
};
const SignalCase SIGNALS[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

class SignalHoldTest : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Sent to the process from another thread, as kill(1) does: any thread that
// does not block it could take it, so a busy second thread stands in for the
// monitor.
void SendFromAnotherThread(int signal) {
  std::thread([signal] { kill(getpid(), signal); }).join();
}

TEST_P(SignalHoldTest, HeldDuringARunThenTakesEffect) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        SignalHold hold;
        std::atomic<bool> busy{true};
        std::thread monitor([&] {
          while (busy) std::this_thread::sleep_for(1ms);
        });
        hold.Hold();
        SendFromAnotherThread(signal);
        std::this_thread::sleep_for(200ms);
        std::fprintf(stderr, "run over\n");
        busy = false;
        monitor.join();
        hold.Release();
        std::this_thread::sleep_for(2s);
        std::fprintf(stderr, "still alive\n");
        std::exit(0);
      },
      ::testing::KilledBySignal(signal), "run over\n$");
}

TEST_P(SignalHoldTest, OutsideARunTakesEffectAtOnce) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        SignalHold hold;
        SendFromAnotherThread(signal);
        std::this_thread::sleep_for(2s);
        std::exit(0);
      },
      ::testing::KilledBySignal(signal), "");
}

TEST_P(SignalHoldTest, AHandlerIsCalledInsteadAfterTheRun) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        SignalHold hold;
        std::atomic<int> got{0};
        hold.OnSignal([&](int s) { got = s; });
        hold.Hold();
        SendFromAnotherThread(signal);
        std::this_thread::sleep_for(200ms);
        if (got != 0) std::exit(1);  // called during the run
        hold.Release();
        if (got != signal) std::exit(2);
        got = 0;
        SendFromAnotherThread(signal);  // between runs: at once
        for (int i = 0; i < 200 && got == 0; ++i) std::this_thread::sleep_for(5ms);
        std::exit(got == signal ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalHoldTest, ::testing::ValuesIn(SIGNALS),
                         [](const auto& param) { return std::string(param.param.name); });

// The program itself on the demo's simulated controller (1 ms per transfer,
// about 1.4 s an update): SIGTERM once the first progress line is out.
TEST(FlashProgram, SigtermDuringAnUpdateIsHeldUntilItEnds) {
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("wzk-signal-" + std::to_string(getpid()));
  std::filesystem::create_directories(state);
  const std::string xdg = "XDG_STATE_HOME=" + state.string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_STATE_HOME=", 0) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(xdg.c_str()));
  env.push_back(nullptr);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char program[] = WZK_FLASH_PROGRAM;
  char demo[] = "--demo";
  char* argv[] = {program, demo, nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program, &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);

  std::string output;
  bool sent = false;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
    if (!sent && output.find("block 8 of 56") != std::string::npos) {
      kill(child, SIGTERM);
      sent = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(sent) << output;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_THAT(output, HasSubstr("block 56 of 56 100%"));
  EXPECT_THAT(output, HasSubstr("Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223\n"));
  std::ifstream log(state / "wzk6804-update" / "update.log");
  std::string line;
  std::getline(log, line);
  EXPECT_THAT(line, HasSubstr("outcome=\"Update and Verify OK!"));
  std::filesystem::remove_all(state);
}

}  // namespace
}  // namespace wzk
