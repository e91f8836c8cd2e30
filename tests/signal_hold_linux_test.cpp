// SIGINT, SIGTERM and SIGHUP held during a run and taking effect after it,
// whichever thread the kernel would have delivered them to, and left ignored
// where the process was started so; a write to a pipe whose reader has gone
// failing during a run instead of ending it; and the real wzk6804-flash
// finishing an update on the simulated controller through a SIGTERM or a
// reader that goes away in the middle of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// As nohup or trap '' start it: such a signal never ends the process, in a
// run or outside one, and the watcher still stops when the hold goes.
TEST_P(SignalHoldTest, OneStartedIgnoredStaysIgnored) {
  const int signal = GetParam().signal;
  EXPECT_EXIT(
      {
        std::signal(signal, SIG_IGN);
        {
          SignalHold hold;
          SendFromAnotherThread(signal);
          std::this_thread::sleep_for(200ms);
          hold.Hold();
          SendFromAnotherThread(signal);
          std::this_thread::sleep_for(200ms);
          hold.Release();
          std::this_thread::sleep_for(200ms);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalHoldTest, ::testing::ValuesIn(SIGNALS),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SignalHoldPipe, AWriteToAGoneReaderFailsDuringARunAndEndsTheProcessAfterIt) {
  EXPECT_EXIT(
      {
        SignalHold hold;
        int fds[2];
        if (pipe(fds) != 0) std::exit(1);
        close(fds[0]);
        hold.Hold();
        if (write(fds[1], "x", 1) != -1 || errno != EPIPE) std::exit(2);
        hold.Release();
        std::fprintf(stderr, "run over\n");
        (void)!write(fds[1], "x", 1);
        std::exit(3);
      },
      ::testing::KilledBySignal(SIGPIPE), "run over\n$");
}

// The program itself on the demo's simulated controller (1 ms per transfer,
// about 1.4 s an update), once the first progress line is out: a SIGTERM, or
// the reader of its output going away (`| head`, a `| tee` ended by Ctrl-C).
// Either way every block is written and verified and the run is logged; the
// SIGTERM then ends the process, while with its output gone it exits as the
// run ended (its later lines go nowhere, as the earlier ones did).
struct ProgramCase {
  const char* name;
  bool readerGoes;  // else SIGTERM
};

class FlashProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FlashProgramTest, AnUpdateRunsToItsEndThrough) {
  const ProgramCase& c = GetParam();
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("wzk-signal-" + std::to_string(getpid()) + "-" + c.name);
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
  bool acted = false;
  char buffer[256];
  for (ssize_t n; !(acted && c.readerGoes) && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
    if (!acted && output.find("block 8 of 56") != std::string::npos) {
      if (!c.readerGoes) kill(child, SIGTERM);
      acted = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(acted) << output;
  if (c.readerGoes) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_THAT(output, HasSubstr("block 56 of 56 100%"));
    EXPECT_THAT(output, HasSubstr("Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223\n"));
  }
  std::ifstream log(state / "wzk6804-update" / "update.log");
  std::string line;
  std::getline(log, line);
  EXPECT_THAT(line, HasSubstr("outcome=\"Update and Verify OK!"));
  EXPECT_THAT(line, HasSubstr(" block=56/56 "));
  std::filesystem::remove_all(state);
}

const ProgramCase PROGRAM_CASES[] = {{"Sigterm", false}, {"ReaderGone", true}};
INSTANTIATE_TEST_SUITE_P(Flash, FlashProgramTest, ::testing::ValuesIn(PROGRAM_CASES),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace wzk
