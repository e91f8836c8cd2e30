#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/child_process.h"

extern char** environ;

namespace wzk {
namespace {

class LinuxChild : public ChildProcess {
 public:
  LinuxChild(pid_t pid, int out, int err) : m_pid(pid), m_out(out), m_err(err) {}
  ~LinuxChild() override {
    close(m_out);
    close(m_err);
    Wait();
  }
  bool ReadOutput(std::string& chunk) override { return ReadSome(m_out, chunk); }
  bool ReadErrors(std::string& chunk) override { return ReadSome(m_err, chunk); }
  int Wait() override {
    if (m_waited) return m_code;
    int status = 0;
    pid_t r;
    do r = waitpid(m_pid, &status, 0);
    while (r < 0 && errno == EINTR);
    m_waited = true;
    if (r < 0)
      m_code = 127;
    else if (WIFSIGNALED(status))
      m_code = 128 + WTERMSIG(status);
    else
      m_code = WEXITSTATUS(status);
    return m_code;
  }

 private:
  static bool ReadSome(int fd, std::string& chunk) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        chunk.assign(buffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }

  const pid_t m_pid;
  const int m_out, m_err;
  bool m_waited = false;
  int m_code = 0;
};

}  // namespace

std::unique_ptr<ChildProcess> StartSelf(const std::vector<std::string>& args, std::string& error) {
  // Close-on-exec: a child started at the same time from another thread
  // must not inherit this one's pipe ends, or they would never see its end.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // The signal mask is inherited (the held signals stay blocked until the
  // child holds them itself); SIGPIPE, which a run ignores while it writes,
  // starts at its default in the child.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> words;
  words.emplace_back("wzk6804-flash");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  close(err[1]);
  if (result != 0) {
    error = std::strerror(result);
    close(out[0]);
    close(err[0]);
    return nullptr;
  }
  return std::make_unique<LinuxChild>(pid, out[0], err[0]);
}

}  // namespace wzk
