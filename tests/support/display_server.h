#pragma once
// A display server of the test program's own: Xvfb (an X server drawing into
// memory) or weston with its headless backend (a Wayland compositor), started
// before the QApplication and stopped after it, so that the windows go
// through the platform plugin and protocol they use on a desktop. Which one
// comes from WZK_TEST_DISPLAY ("xvfb" or "weston"); without it the tests run
// on Qt's offscreen platform, which talks to no server at all.
//
// Each server is private to the test: Xvfb picks a free display number and
// says which, weston gets a runtime folder of its own (mode 0700) holding its
// socket and its log. Weston logs every protocol request it receives, so that
// a test can read what the window asked the compositor for (its title, its
// application id, its parent).

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace wzk::testing {

class DisplayServer {
 public:
  enum class Kind { XVFB, WESTON };

  // The server WZK_TEST_DISPLAY names, started and set up for Qt; nullptr
  // when none is named (offscreen). `error` says why one named failed to start.
  static std::unique_ptr<DisplayServer> FromEnvironment(std::string& error) {
    const char* wanted = std::getenv("WZK_TEST_DISPLAY");
    if (!wanted || !*wanted) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      return nullptr;
    }
    const std::string name = wanted;
    std::unique_ptr<DisplayServer> server;
    if (name == "xvfb")
      server.reset(new DisplayServer(Kind::XVFB));
    else if (name == "weston")
      server.reset(new DisplayServer(Kind::WESTON));
    else
      error = "WZK_TEST_DISPLAY=" + name + ": not xvfb or weston";
    if (server && !server->Start(error)) server.reset();
    return server;
  }

  ~DisplayServer() { Stop(); }
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  Kind Which() const { return m_kind; }
  const char* Name() const { return m_kind == Kind::XVFB ? "Xvfb" : "weston"; }

  // Xvfb only: a property of an X window as the server holds it, as xprop
  // prints it ("WM_NAME(STRING) = \"...\""), or "" if xprop could not run.
  static std::string XProperty(unsigned long window, const std::string& property) {
    const std::string command = std::string(WZK_XPROP) + " -id " + std::to_string(window) + " " + property;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  }

  // Weston only: every request the compositor has received so far, one a line.
  std::string ProtocolLog() const {
    std::ifstream in(m_log);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  // Stops the server and removes its runtime folder; the destructor does too.
  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      const auto limit = std::chrono::steady_clock::now() + STOP_LIMIT;
      int status = 0;
      while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
          kill(m_pid, SIGKILL);
          waitpid(m_pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      m_pid = -1;
    }
    if (!m_runtime.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_runtime, ignored);
      m_runtime.clear();
    }
  }

 private:
  static constexpr auto START_LIMIT = std::chrono::seconds(10);
  static constexpr auto STOP_LIMIT = std::chrono::seconds(3);

  explicit DisplayServer(Kind kind) : m_kind(kind) {}

  bool Start(std::string& error) { return m_kind == Kind::XVFB ? StartXvfb(error) : StartWeston(error); }

  // Runs `argv`, with `keepOpen` left open in the child; the child's own
  // output goes to the test's standard error.
  bool Spawn(const std::vector<std::string>& argv, int keepOpen, std::string& error) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = fork();
    if (m_pid < 0) {
      error = std::string("fork: ") + std::strerror(errno);
      return false;
    }
    if (m_pid == 0) {
      // Ends with the test program even if that crashes before stopping it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (keepOpen >= 0) fcntl(keepOpen, F_SETFD, 0);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  bool StartXvfb(std::string& error) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
      error = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    // -displayfd: the server chooses a free display and writes its number
    // once it accepts clients.
    const bool spawned = Spawn({WZK_XVFB, "-displayfd", std::to_string(ready[1]), "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp", "-noreset"},
                               ready[1], error);
    close(ready[1]);
    std::string number;
    if (spawned) {
      // Up to the newline, or to the end if the server died (one that hangs
      // is ended by the test's own time limit).
      for (char c = 0; read(ready[0], &c, 1) == 1 && c != '\n';) number += c;
    }
    close(ready[0]);
    if (!spawned) return false;
    if (number.empty()) {
      error = "Xvfb did not start";
      return false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
  }

  bool StartWeston(std::string& error) {
    std::string folder = (std::filesystem::temp_directory_path() / "wzk-weston-XXXXXX").string();
    if (!mkdtemp(folder.data())) {  // mode 0700, as a runtime folder must be
      error = std::string("mkdtemp: ") + std::strerror(errno);
      return false;
    }
    m_runtime = folder;
    m_log = m_runtime + "/weston.log";
    const std::string socketName = "wayland-test";
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    // The pixman renderer draws every frame, as a desktop's compositor does,
    // and holds on to a client's buffer until the next one replaces it.
    if (!Spawn({WZK_WESTON, "--backend=headless-backend.so", "--use-pixman", "--width=1024", "--height=768",
                "--socket=" + socketName, "--idle-time=0", "--log=" + m_log, "--logger-scopes=log,proto"},
               -1, error))
      return false;
    const std::string socketPath = m_runtime + "/" + socketName;
    const auto limit = std::chrono::steady_clock::now() + START_LIMIT;
    while (!Accepts(socketPath)) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        error = "weston ended at start: see " + m_log;
        return false;
      }
      if (std::chrono::steady_clock::now() > limit) {
        error = "weston did not start";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    setenv("WAYLAND_DISPLAY", socketName.c_str(), 1);
    unsetenv("DISPLAY");  // nothing falls back to an X server
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    return true;
  }

  static bool Accepts(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return accepted;
  }

  const Kind m_kind;
  pid_t m_pid = -1;
  std::string m_runtime;  // weston's runtime folder
  std::string m_log;
};

}  // namespace wzk::testing
