// wzk6804-flash --all as it runs: the real executable, its children started
// from /proc/self/exe, over the demo's table of simulated controllers
// (WZK_DEMO_CONTROLLERS); and each run's record sent to the systemd journal,
// read from the journal's socket that the test binds itself in a mount
// namespace of its own.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; RunFlash copies the list into the environment of
// the process it starts.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

// A final newline adds no empty line, and a last line without one is still returned: "a\nb" and
// "a\nb\n" both give two lines, empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What RunFlash brings back: both streams in full and the raw wait status, which keeps an exit
// code and a death by signal apart.
struct Ran {
  std::string out, err;
  int status = 0;  // waitpid's
  // A process ended by a signal gives -1, which no exit code equals, so a test that expects a code
  // fails then instead of reading a meaningless number.
  int Code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

// Owns a new directory under /tmp for one case and deletes it with its contents at the end of the
// scope, so the log has to be read while the object lives.
class Folder {
 public:
  Folder() {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/wzk-all-XXXXXX";
    m_path = mkdtemp(name);
  }
  ~Folder() {
    // With an error_code, remove_all reports a failure there instead of throwing filesystem_error,
    // which in a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& Path() const { return m_path; }
  // A log that was not created reads as no lines, which is what the --list case relies on when it
  // expects 0.
  std::vector<std::string> Log() const {
    std::ifstream in(m_path + "/runs.log");
    std::stringstream text;
    text << in.rdbuf();
    return Lines(text.str());
  }

 private:
  std::string m_path;
};

// Runs the program with `args` and the demo's table; `onOut` sees standard
// output as it grows (given the child's pid), in its own process group.
Ran RunFlash(const std::vector<std::string>& args, const std::string& table,
             const std::function<void(const std::string& out, pid_t pid)>& onOut = {}) {
  int out[2], err[2];
  // Close-on-exec keeps the pipe's own descriptors out of the started program; the copies that
  // dup2 makes at 1 and 2 do not carry the flag and stay open there.
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child the leader of a new group numbered like its pid. A test can then
  // signal the whole group with kill(-pid, ...) without hitting itself.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // argv and envp hold bare pointers into these strings, so words and env must be complete before
  // the pointers are taken and must outlive posix_spawn.
  std::vector<std::string> words{WZK_FLASH_PROGRAM};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The test's table goes in first, and the loop drops an inherited entry of the same name so that
  // the child sees one value. 21 is the length of "WZK_DEMO_CONTROLLERS=" with its equals sign, so
  // a variable whose name merely starts alike is kept.
  std::vector<std::string> env{"WZK_DEMO_CONTROLLERS=" + table};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "WZK_DEMO_CONTROLLERS=", 21) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, WZK_FLASH_PROGRAM, &actions, &attributes, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent has to give up its write ends. While it held them, the pipes would not report end
  // of file after the child's exit, and the loop below would stop only at its poll timeout.
  close(out[1]);
  close(err[1]);
  Ran ran;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    // The 30 seconds limit a stretch of silence, not the whole run: each piece of output starts
    // the wait anew.
    if (poll(fds, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP can come with data still in the pipe, so it leads to a read as well; the stream
      // counts as ended only when read returns nothing.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the ended stream stays in the array
        // without waking the loop again.
        fds[i].fd = -1;
        --open;
        continue;
      }
      (i == 0 ? ran.out : ran.err).append(buffer, static_cast<std::size_t>(n));
      // The callback gets all output so far, not just the new piece, and is called after each
      // read. One that acts once, such as sending a signal, must remember that it did.
      if (i == 0 && onOut) onOut(ran.out, pid);
    }
  }
  // Descriptors are still open here only if the loop broke off early; at a normal end both are
  // already -1.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  waitpid(pid, &ran.status, 0);
  return ran;
}

// The last argument of parse turns exceptions off: a bad line comes back as a discarded value, is
// recorded as a test failure and left out, and the lines after it are still read.
std::vector<Json> Events(const std::string& out) {
  std::vector<Json> events;
  for (const auto& line : Lines(out)) {
    Json e = Json::parse(line, nullptr, false);
    EXPECT_FALSE(e.is_discarded()) << "not JSON: " << line;
    if (!e.is_discarded()) events.push_back(e);
  }
  return events;
}

// Keyed by path, so the order in which controllers finish does not matter. A second outcome for
// the same path would replace the first, and the size checks count controllers, not events.
std::map<std::string, Json> Outcomes(const std::vector<Json>& events) {
  std::map<std::string, Json> out;
  for (const auto& e : events)
    if (e.value("event", "") == "outcome") out[e.value("path", "")] = e;
  return out;
}

// Controller 2 is the one that differs in the rows, between two healthy neighbours that must still
// end verified. The process's exit code reflects the odd one: 1 for a failure or removal, 5 for a
// refusal.
TEST(FlashAll, UpdatesEveryControllerAtOnceEachWithItsOwnOutcome) {
  const struct {
    const char* name;
    const char* table;
    int code;
    std::map<std::string, std::string> outcomes;  // path -> text in its final line
  } cases[] = {
      {"three, all verified", "0221,0221,0221", 0,
       {{"sim:demo-1", "Update and Verify OK!"}, {"sim:demo-2", "Update and Verify OK!"},
        {"sim:demo-3", "Update and Verify OK!"}}},
      {"one failing mid-way", "0221,0221:fail=30,0221", 1,
       {{"sim:demo-1", "Update and Verify OK!"}, {"sim:demo-2", "Device Rom Erase error!"},
        {"sim:demo-3", "Update and Verify OK!"}}},
      {"one newer than the image", "0221,0300,0221", 5,
       {{"sim:demo-1", "Update and Verify OK!"}, {"sim:demo-2", "Device version is higher than File version"},
        {"sim:demo-3", "Update and Verify OK!"}}},
      {"one pulled out", "0221,0221:pull=20,0221", 1,
       {{"sim:demo-1", "Update and Verify OK!"}, {"sim:demo-2", "  V2.21 -> V2.23  Device Rom"},
        {"sim:demo-3", "Update and Verify OK!"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const Ran ran = RunFlash({"--demo", "--all", "--log", folder.Path() + "/runs.log"}, c.table);
    EXPECT_EQ(ran.Code(), c.code) << ran.out << ran.err;
    const auto lines = Lines(ran.out);
    for (const auto& line : lines) {
      // rfind with position 0 looks only at the start of the line, so this asks whether the line
      // starts with the prefix. Lines that don't belong to a controller must be the totals line,
      // which keeps stray output from passing unseen.
      if (line.rfind("sim:demo-", 0) != 0) {
        EXPECT_TRUE(std::regex_match(
            line, std::regex("[0-9] verified, [0-9] failed, [0-9] refused, [0-9] not the loader, [0-9] current")))
            << line;
      }
    }
    for (const auto& [path, text] : c.outcomes) {
      // The path followed by two spaces and "V" marks a controller's closing line, the one that
      // carries both versions and the result.
      const auto final = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& l) { return l.rfind(path + "  V", 0) == 0; });
      ASSERT_NE(final, lines.end()) << path << "\n" << ran.out;
      // A substring is enough: the pulled-out row asks for "Device Rom", which fits the erase
      // message as well as the update message.
      EXPECT_THAT(*final, HasSubstr(text));
    }
    EXPECT_EQ(folder.Log().size(), 3u) << "each child logs its own run";
    if (c.code == 1) {
      EXPECT_THAT(ran.err, HasSubstr("wzk6804-flash: sim:demo-2: The controller's firmware is now incomplete"));
    }
    if (c.code == 5) {
      EXPECT_THAT(ran.err, HasSubstr("wzk6804-flash: sim:demo-2: Nothing was written"));
    }
  }
}

TEST(FlashAll, JsonLinesOfTheSetRunAtTheSameTime) {
  Folder folder;
  const Ran ran = RunFlash({"--demo", "--all", "--json", "--log", folder.Path() + "/runs.log"}, "0221,0221,0221");
  EXPECT_EQ(ran.Code(), 0) << ran.err;
  const auto events = Events(ran.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "exit");
  EXPECT_EQ(events.back()["exitCode"], 0);
  const auto outcomes = Outcomes(events);
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& [path, outcome] : outcomes) {
    EXPECT_EQ(outcome["verified"], true) << path;
    EXPECT_EQ(outcome["checksum"], "0x0035C446");
    EXPECT_EQ(outcome["versionAfter"], "V2.23");
  }
  // At the same time: every controller had made progress before the first outcome.
  std::set<std::string> progressed;
  // Stops at the first outcome, since progress after it proves nothing. Had the controllers been
  // run one after another, the first outcome would come when just one path had reached block 2,
  // and the set would hold 1 instead of 3.
  for (const auto& e : events) {
    if (e["event"] == "outcome") break;
    if (e["event"] == "progress" && e["block"].get<unsigned>() >= 2) progressed.insert(e["path"].get<std::string>());
  }
  EXPECT_EQ(progressed.size(), 3u) << ran.out;
  const auto summary = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "summary"; });
  ASSERT_NE(summary, events.end());
  EXPECT_EQ((*summary)["verified"], 3);
}

// The signal is sent in the middle of all three updates. They must still finish and be logged, and
// the program must then end by that same signal and not with an exit code.
TEST(FlashAll, ASignalDuringTheRunsIsHeldUntilEveryOneHasEnded) {
  Folder folder;
  // The callback sees the whole output again after each read, so without this flag the group would
  // be signalled over and over.
  bool sent = false;
  const Ran ran = RunFlash({"--demo", "--all", "--json", "--log", folder.Path() + "/runs.log"}, "0221,0221,0221",
                           [&](const std::string& out, pid_t pid) {
                             if (sent) return;
                             std::set<std::string> started;
                             // The comma in the searched text keeps block 5 apart from 50 to 56.
                             // The output may break off in the middle of its last line, which is
                             // why a line that does not parse is skipped without a failure.
                             for (const auto& line : Lines(out))
                               if (line.find("\"block\":5,") != std::string::npos) {
                                 const auto e = Json::parse(line, nullptr, false);
                                 if (!e.is_discarded()) started.insert(e.value("path", ""));
                               }
                             // Waits until all three paths have reported block 5 of 56, so the
                             // signal reaches each of them with most of its work still to do.
                             if (started.size() < 3) return;
                             kill(-pid, SIGTERM);  // the whole group, as a terminal's Ctrl-C reaches it
                             sent = true;
                           });
  ASSERT_TRUE(sent) << ran.out;
  // The raw status is read because Code() gives -1 for any death by signal and could not tell
  // SIGTERM from a crash.
  EXPECT_TRUE(WIFSIGNALED(ran.status) && WTERMSIG(ran.status) == SIGTERM) << "ended by the signal, once all was done";
  const auto outcomes = Outcomes(Events(ran.out));
  ASSERT_EQ(outcomes.size(), 3u) << ran.out;
  for (const auto& [path, outcome] : outcomes) EXPECT_EQ(outcome["verified"], true) << path;
  EXPECT_THAT(ran.out, HasSubstr("\"event\":\"summary\""));
  EXPECT_EQ(folder.Log().size(), 3u);
}

// Two controllers are there at the start and the third is plugged in 1.5 s later. The bench must
// overlap the first two, pick up the third, and leave with code 0 when stopped between runs.
TEST(FlashAll, RepeatTakesControllersAsTheyComeSeveralAtOnce) {
  Folder folder;
  bool sent = false;
  const Ran ran = RunFlash({"--demo", "--all", "--repeat", "--json", "--log", folder.Path() + "/runs.log"},
                           "0221,0221,0221:plug=1500", [&](const std::string& out, pid_t pid) {
                             if (!sent && Outcomes(Events(out)).size() == 3) {
                               kill(pid, SIGINT);  // Ctrl-C between runs ends the bench
                               sent = true;
                             }
                           });
  ASSERT_TRUE(sent) << ran.out << ran.err;
  EXPECT_EQ(ran.Code(), 0) << ran.err;
  const auto events = Events(ran.out);
  // The two present at the start are written together; the third, plugged
  // in later, is taken when the bench's next search finds it.
  std::vector<std::string> order;
  // Reduces the events to strings such as "found sim:demo-1" in the order they were printed, so
  // that positions can be compared.
  for (const auto& e : events)
    if (e["event"] == "found" || e["event"] == "outcome")
      order.push_back(e["event"].get<std::string>() + " " + e["path"].get<std::string>());
  // An event that did not come gives order.size(), past all real positions, so a missing "found"
  // for either of the first two fails the comparison with the first outcome.
  const auto at = [&order](const std::string& what) { return std::find(order.begin(), order.end(), what) - order.begin(); };
  // Either of the two may report first.
  const auto firstOutcome = std::min(at("outcome sim:demo-1"), at("outcome sim:demo-2"));
  // Both found before either outcome: taken one at a time, the second would have been found after
  // the first had ended.
  EXPECT_LT(std::max(at("found sim:demo-1"), at("found sim:demo-2")), firstOutcome) << ::testing::PrintToString(order);
  EXPECT_GT(at("found sim:demo-3"), std::max(at("found sim:demo-1"), at("found sim:demo-2")))
      << ::testing::PrintToString(order);
  const auto summary = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "summary"; });
  ASSERT_NE(summary, events.end());
  EXPECT_EQ((*summary)["verified"], 3);
  EXPECT_EQ(folder.Log().size(), 3u);
}

// --wait against the simulated controller's own plug, timed by the program's
// real search pace (once a second): the last search comes when the time is up.
TEST(FlashWait, WaitsTheWholeTimeForTheSimulatedControllersPlug) {
  using Clock = std::chrono::steady_clock;
  const struct {
    const char* name;
    const char* table;
    std::vector<std::string> args;
    int code;
    const char* out;           // in standard output
    double notFoundAfter = 0;  // with code 3: "not-found" no sooner than this, in seconds
  } cases[] = {
      {"plugged 2.5 s into --wait 3", "0221:plug=2500", {"--demo", "--wait", "3", "--list"}, 0,
       "sim:demo-1  loader  V2.21\n"},
      {"a fraction of a second", "0221:plug=300", {"--demo", "--wait=0.5", "--quiet"}, 0, ""},
      {"not plugged in time", "0221:plug=2500", {"--demo", "--wait", "1.5", "--json"}, 3, "\"event\":\"not-found\"",
       1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--log", folder.Path() + "/runs.log"});
    // Taken before the process starts, so the measured time can only be longer than the program's
    // own wait, and the lower bound below holds however slow the start is.
    const Clock::time_point start = Clock::now();
    // Negative until "not-found" is first seen; later calls then leave the time alone. If it is
    // not seen at all, the -1 fails the lower bound.
    double notFoundAt = -1;
    const Ran ran = RunFlash(args, c.table, [&](const std::string& out, pid_t) {
      if (notFoundAt < 0 && out.find("\"not-found\"") != std::string::npos)
        notFoundAt = std::chrono::duration<double>(Clock::now() - start).count();
    });
    EXPECT_EQ(ran.Code(), c.code) << ran.out << ran.err;
    EXPECT_THAT(ran.out, HasSubstr(c.out));
    if (c.code == 0) {
      // Looks at c.args, since args has the --log pair added at its end. A listing leaves no log
      // line, an update leaves one.
      EXPECT_EQ(folder.Log().size(), c.args.back() == "--list" ? 0u : 1u);
    } else {
      EXPECT_GE(notFoundAt, c.notFoundAfter) << "gave up early";
      // For the 1.5 s case the limit is 2.4 s, just under the 2.5 s at which the controller would
      // appear, so a program that went on searching until then fails.
      EXPECT_LT(notFoundAt, c.notFoundAfter + 0.9) << "searched on after its time";
      EXPECT_THAT(ran.err, HasSubstr("wzk6804-flash: no controller found"));
    }
  }
}

// The two benches over the same controllers: a single process taking them
// one after another as they are pulled out, and --all taking them at once.
// Each kind of end is counted apart, alike, with the same exit status.
TEST(FlashBench, RepeatAndAllCountAlikeAndExitAlike) {
  // Verified; verified with its new version unreported; failed at block 30;
  // newer, refused; current, left alone; not the loader.
  const std::string table =
      "0221:leave,0221:lost-final:leave,0221:fail=30:leave,0300:leave,0223:leave,other:leave";
  // Gives a null value when there is no summary, so the comparison with the expected object fails
  // cleanly instead of reading past the end.
  const auto summaryOf = [](const std::vector<Json>& events) {
    const auto summary = std::find_if(events.begin(), events.end(), [](const Json& e) { return e["event"] == "summary"; });
    return summary == events.end() ? Json() : *summary;
  };
  Folder folder;
  const std::string log = folder.Path() + "/runs.log";
  bool sent = false;
  const Ran repeat = RunFlash({"--demo", "--repeat", "--skip-current", "--json", "--log", log}, table,
                              [&](const std::string& out, pid_t pid) {
                                if (sent) return;
                                // Five of the six devices end in an outcome and the sixth in
                                // "not-loader". The signal waits for all six, so that it falls
                                // between runs and cuts none short.
                                std::size_t ends = 0;
                                for (const auto& line : Lines(out))
                                  ends += line.find("\"event\":\"outcome\"") != std::string::npos ||
                                          line.find("\"event\":\"not-loader\"") != std::string::npos;
                                if (ends < 6) return;
                                kill(pid, SIGINT);  // Ctrl-C between runs ends the bench
                                sent = true;
                              });
  ASSERT_TRUE(sent) << repeat.out << repeat.err;
  // Writes to the same log as the first bench, so the lines of both add up: 4 + 4 = 8.
  const Ran all = RunFlash({"--demo", "--all", "--skip-current", "--json", "--log", log}, table);
  // The whole object is compared, so a count that is missing, wrong or additional fails; the order
  // of the keys does not matter.
  const Json expected = {{"event", "summary"}, {"verified", 2}, {"failed", 1}, {"refused", 1},
                         {"notLoader", 1},     {"current", 1}};
  for (const auto* ran : {&repeat, &all}) {
    SCOPED_TRACE(ran == &repeat ? "--repeat" : "--all");
    // One failure decides the exit code for both benches, although a refusal (5) and a device that
    // is not the loader (4) were met too.
    EXPECT_EQ(ran->Code(), 1) << ran->err;
    const auto events = Events(ran->out);
    EXPECT_EQ(summaryOf(events), expected);
    const auto outcomes = Outcomes(events);
    ASSERT_EQ(outcomes.size(), 5u) << ran->out;
    EXPECT_EQ(outcomes.at("sim:demo-1")["versionAfter"], "V2.23");
    EXPECT_TRUE(outcomes.at("sim:demo-2")["versionAfter"].is_null());
    EXPECT_EQ(outcomes.at("sim:demo-2")["verified"], true);
    EXPECT_EQ(outcomes.at("sim:demo-3")["step"], "erase");
    EXPECT_EQ(outcomes.at("sim:demo-4")["step"], "version-guard");
    EXPECT_EQ(outcomes.at("sim:demo-5")["step"], "current");
    EXPECT_EQ(outcomes.at("sim:demo-5")["exitCode"], 0);
    for (const auto& line : Lines(ran->err)) EXPECT_EQ(line.rfind("wzk6804-flash: ", 0), 0u) << line;
  }
  EXPECT_THAT(all.err, HasSubstr("wzk6804-flash: sim:demo-6: Unknown Device !\n"));
  EXPECT_EQ(folder.Log().size(), 8u) << "four runs in each bench; the current and the other are not runs";

  // The text of --all: the same counts on its summary line, and the line of
  // the update whose new version went unreported says so.
  const Ran text = RunFlash({"--demo", "--all", "--skip-current", "--log", log}, table);
  EXPECT_EQ(text.Code(), 1);
  EXPECT_THAT(text.out, HasSubstr("\n2 verified, 1 failed, 1 refused, 1 not the loader, 1 current\n"));
  EXPECT_TRUE(std::regex_search(text.out, std::regex("\nsim:demo-2  V2\\.21 -> V2\\.23  Update and Verify OK! "
                                                     "CheckSum:0x0035C446 Release:0x0221  [0-9.]+ s  \\(the new "
                                                     "version was not reported\\)\n")))
      << text.out;
  EXPECT_THAT(text.out, HasSubstr("\nsim:demo-5  V2.23 -> V2.23  already V2.23, nothing written"));
}

// --- the journal -----------------------------------------------------------

// One datagram of the journal's native protocol: "FIELD=value\n", or for a
// value with a line break "FIELD\n", its length as 64-bit little endian, the
// value and "\n".
std::map<std::string, std::string> JournalFields(const std::string& d) {
  // Example for the length form: with "MESSAGE" the line break is at 7, the eight length bytes are
  // at 8 to 15 and the value starts at 16. A value of 5 bytes ends at 20, its newline is at 21 and
  // the next field starts at 22.
  std::map<std::string, std::string> fields;
  std::size_t at = 0;
  while (at < d.size()) {
    const std::size_t end = d.find('\n', at);
    if (end == std::string::npos) break;
    const std::string head = d.substr(at, end - at);
    // Splits at the first equals sign, so a value may contain more of them, as the log line in
    // MESSAGE does with path= and before=.
    if (const auto eq = head.find('='); eq != std::string::npos) {
      fields[head.substr(0, eq)] = head.substr(eq + 1);
      at = end + 1;
    } else {
      std::uint64_t size = 0;
      // Goes from the last byte to the first because the lowest byte comes first. The cast to
      // unsigned char keeps a byte of 0x80 or more from being sign-extended and setting the higher
      // bits.
      for (int i = 7; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(d[end + 1 + static_cast<std::size_t>(i)]);
      fields[head] = d.substr(end + 9, size);
      at = end + 9 + size + 1;
    }
  }
  return fields;
}

// In a child: a mount namespace of its own (a user namespace too when not
// root), a fresh /run in it, and the journal's socket bound there; then the
// program runs and every datagram that came is written to `to`, one after
// another, each after its length.
[[noreturn]] void JournalChild(int to, const std::string& table, const std::string& log) {
  // Read before unshare: inside a new user namespace without mappings, these calls return the
  // overflow IDs instead of the real ones.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  // The plain mount namespace needs privilege, so an ordinary user falls back to one combined with
  // a user namespace. If that is refused too, exit code 77 tells the test to skip.
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    // Linux lets an unprivileged process write gid_map only after setgroups is denied, so this
    // comes first. Each temporary stream is flushed and closed at its semicolon, which puts the
    // three writes in effect in this order.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  // Makes the mounts private before anything is mounted. With shared propagation, the tmpfs over
  // /run could show up in the machine's own mount namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
  if (mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0) _exit(77);
  mkdir("/run/systemd", 0755);
  mkdir("/run/systemd/journal", 0755);
  // Datagrams keep the boundaries between records, and the kernel queues them on the bound socket,
  // so nothing has to read while the program runs.
  const int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "/run/systemd/journal/socket");
  if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(78);
  setenv("WZK_DEMO_CONTROLLERS", table.c_str(), 1);
  const pid_t pid = fork();
  if (pid == 0) {
    execl(WZK_FLASH_PROGRAM, WZK_FLASH_PROGRAM, "--demo", "--quiet", "--log", log.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit leaves without the exit handlers and stream flushes that
    // belong to the test process this was forked from.
    _exit(127);
  }
  int status = 0;
  // The program must be gone before the queue is emptied: then all it sent is already there, and a
  // receive that would block means the end and not a pause.
  waitpid(pid, &status, 0);
  for (;;) {
    char buffer[65536];
    const ssize_t n = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    // The pipe is a plain stream of bytes, so the size goes in front of each datagram to keep them
    // apart. It is in the machine's own byte order, as the reader on the other end is the same
    // machine.
    const std::uint32_t size = static_cast<std::uint32_t>(n);
    if (write(to, &size, sizeof size) != sizeof size || write(to, buffer, size) != n) _exit(79);
  }
  _exit(0);
}

// The priorities are syslog levels: 6 for a verified update, 5 when the new version stayed
// unreported, 4 for a refusal and 3 for a failure. A field without a value must be absent from the
// record, not empty.
TEST(FlashJournal, EachRunIsARecordWithItsFieldsAndAPriorityByOutcome) {
  const struct {
    const char* name;
    const char* table;
    const char* priority;
    const char* outcome;
    const char* block;
    const char* cause;         // nullptr: no WZK_CAUSE field
    const char* versionAfter;  // nullptr: no WZK_VERSION_AFTER field
  } cases[] = {
      {"verified", "0221", "6", "Update and Verify OK! CheckSum:0x0035C446 Release:0x0223", "56", nullptr, "V2.23"},
      {"verified, the new version unreported", "0221:lost-final", "5",
       "Update and Verify OK! CheckSum:0x0035C446 Release:0x0221", "56", nullptr, nullptr},
      {"failed at block 30", "0221:fail=30", "3", "Device Rom Erase error!", "30",
       "I/O error (simulated write failure)", nullptr},
      {"pulled out at block 12", "0221:pull=12", "3", "Device Rom Update error!", "12", "gone", nullptr},
      {"refused", "0300", "4", "Device version is higher than File version Can't be Updated!", "0", nullptr,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeFds[0]);
      // Does not return, so the forked copy never runs on into the assertions below.
      JournalChild(pipeFds[1], c.table, folder.Path() + "/runs.log");
    }
    // The read loop ends at end of file, which comes only once this copy of the write end is
    // closed as well as the child's.
    close(pipeFds[1]);
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace may be made here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::map<std::string, std::string>> records;
    // Takes the stream apart again: four bytes of size, then that many bytes of datagram. memcpy
    // is used because a size can start at an odd offset.
    for (std::size_t at = 0; at + 4 <= received.size();) {
      std::uint32_t size = 0;
      std::memcpy(&size, received.data() + at, 4);
      records.push_back(JournalFields(received.substr(at + 4, size)));
      at += 4 + size;
    }
    std::vector<std::map<std::string, std::string>> ours;
    // Not const because operator[] adds an empty entry for a missing key; a record without the
    // identifier then compares as "" and is passed over.
    for (auto& r : records)
      if (r["SYSLOG_IDENTIFIER"] == "wzk6804-flash") ours.push_back(r);
    ASSERT_EQ(ours.size(), 1u) << "one record per run";
    auto& r = ours[0];
    const auto log = folder.Log();
    ASSERT_EQ(log.size(), 1u) << "the log file has it too";
    // The journal's message and the log file's line must be the same text, so either can be
    // searched with what was found in the other.
    EXPECT_EQ(r["MESSAGE"], log[0]);
    EXPECT_EQ(r["PRIORITY"], c.priority);
    EXPECT_EQ(r["WZK_PATH"], "sim:demo-1");
    EXPECT_EQ(r["WZK_VERSION_BEFORE"], std::string(c.table).rfind("0300", 0) == 0 ? "V3.00" : "V2.21");
    EXPECT_EQ(r["WZK_VERSION_CARRIED"], "V2.23");
    EXPECT_EQ(r["WZK_OUTCOME"], c.outcome);
    EXPECT_EQ(r["WZK_BLOCK"], c.block);
    EXPECT_TRUE(std::regex_match(r["WZK_CHECKSUM"], std::regex("0x[0-9A-F]{8}"))) << r["WZK_CHECKSUM"];
    EXPECT_TRUE(std::regex_match(r["WZK_DURATION_MS"], std::regex("[0-9]+"))) << r["WZK_DURATION_MS"];
    // The count is what tells an absent field from one sent with an empty value, since r[...]
    // would give "" for both.
    if (c.cause)
      EXPECT_EQ(r["WZK_CAUSE"], c.cause);
    else
      EXPECT_EQ(r.count("WZK_CAUSE"), 0u) << r["WZK_CAUSE"];
    if (c.versionAfter)
      EXPECT_EQ(r["WZK_VERSION_AFTER"], c.versionAfter);
    else
      EXPECT_EQ(r.count("WZK_VERSION_AFTER"), 0u) << r["WZK_VERSION_AFTER"];
  }
}

// The counterpart of the test above: when there is no socket to send to, the run must not complain
// on standard error, change its exit code or lose its log line.
TEST(FlashJournal, WithoutAJournalNothingChanges) {
  // No socket in the test's machine or container: the run and its log line are as ever.
  if (access("/run/systemd/journal/socket", F_OK) == 0) GTEST_SKIP() << "this machine has a journal";
  Folder folder;
  const Ran ran = RunFlash({"--demo", "--log", folder.Path() + "/runs.log"}, "0221");
  EXPECT_EQ(ran.Code(), 0);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(folder.Log().size(), 1u);
}

}  // namespace
