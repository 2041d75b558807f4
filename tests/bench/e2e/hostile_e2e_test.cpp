// Runs on folders a stranger or bad luck prepared: bench warriors whose names hold bytes that
// mean something to a DOS text or to a terminal, a full disk, planted links and pipes, a run
// killed under its children. The launcher runs in a pseudo-terminal read through libvterm.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/launcher_pty.h"
#include "common/settings_ini.h"
#include "pty_screen.h"

namespace {

using test::crlf_lines;
using test::read_file;
using test::write_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path bin_dir = QUORVANE_BIN_DIR;

const std::string imp = ";redcode-94\n;name Imp\n;assert 1\n        mov.i 0, 1\n";

// A warrior that dies at its first step, under a name of the test's choosing.
std::string dead_named(const std::string& name) { return ";redcode-94\n;name " + name + "\n;assert 1\n        dat 0, 0\n"; }

std::string without_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class Hostile : public test::LauncherFixture<> {
 protected:
  void write_settings(const std::string& simulator = "PMARS", const std::string& sequence = "Fixed") {
    test::SettingsIni ini;
    ini.rounds = test::ini_number(20);
    ini.sequence = sequence;
    ini.simulator = simulator;
    test::write_settings_ini(dir.path(), ini);
  }

  e2e::PtyScreen& start(e2e::PtyOptions options = {}) { return start_launcher({}, options); }

  std::vector<std::string> report() const { return crlf_lines(read_file(dir / "benchrep.txt")); }

  // Benchmarks an imp against a bench of the given first warrior, which dies at once, and a
  // second imp: it wins every round against the first (60 points) and ties every round
  // against the imp (20 points), 40 points a battle of 20 rounds, 200.00. Then leaves.
  void benchmark_imp_for_200(const std::string& dying) {
    write_file(dir / "warriors" / "imp.red", imp);
    write_file(dir / "bench" / "aaa.red", dying);
    write_file(dir / "bench" / "imp.red", imp);
    e2e::PtyScreen& s = start();
    s.type("r");
    ASSERT_TRUE(s.wait_for_anywhere("--- press any key ---", 20000ms)) << s.screen_text();
    EXPECT_EQ(report(), (std::vector<std::string>{"200.00  imp.red       ****************************************"}));
    s.type(" ");
    s.type("x");
    EXPECT_EQ(s.wait_exit(), 0);
  }
};

// ---- Bytes in a bench warrior's name ------------------------------------------------------

// A byte 26 ends a DOS text; the simulator prints the name as it stands, so a reader with
// DOS's rule would lose every later battle of the warrior (or see a battle cut in half).
TEST_F(Hostile, EndOfTextByteInABenchWarriorsNameNeitherEndsNorFakesTheResults) {
  for (const std::string name : {"Evil scores 0\x1a", "Evil\x1a", "Evil scores 300\r"}) {
    SCOPED_TRACE(testing::PrintToString(name));
    fs::remove(dir / "benchrep.txt");
    write_settings();
    ASSERT_NO_FATAL_FAILURE(benchmark_imp_for_200(dead_named(name)));
  }
}

// ---- A killed run --------------------------------------------------------------------------

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Killed in the middle of a battle, the launcher takes its interpreters and the simulator with
// it: nothing goes on appending to the folder's files. While the simulator ran, it held the
// folder's lock too, so that a new run is kept out for as long as any child of a run lives.
// The launcher runs under a shell that lives on after it, as a login shell would, so that no
// hang-up of the terminal ends the children instead. The simulator is a stand-in in the folder
// ("pmars.exe", found there first) that writes a line every tenth of a second while it lives.
TEST_F(Hostile, AKilledRunTakesItsChildrenWithIt) {
  for (const int signal_number : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    for (const char* name : {"sim.pid", "ticks.txt", "launcher.pid"}) fs::remove(dir / name);
    write_file(dir / "warriors" / "imp.red", imp);
    write_file(dir / "bench" / "imp.red", imp);
    write_file(dir / "pmars.exe",
               "#!/bin/sh\nls -l /proc/$$/fd > held.txt\necho $$ > sim.tmp\nmv sim.tmp sim.pid\n"
               "while :; do echo tick >> ticks.txt; sleep 0.1; done\n");
    fs::permissions(dir / "pmars.exe", fs::perms::owner_all);
    write_settings();
    e2e::PtyOptions options;
    options.directory = dir.path();
    const std::string launcher = (bin_dir / "quorvane").string();
    screen_ = std::make_unique<e2e::PtyScreen>(
        std::vector<std::string>{"/bin/sh", "-c", "sh -c 'echo $$ > launcher.pid; exec \"$0\"' \"$0\"; sleep 60",
                                 launcher},
        options);
    e2e::PtyScreen& s = *screen_;
    ASSERT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();
    s.type("r");
    ASSERT_TRUE(s.wait_until([&] { return fs::exists(dir / "sim.pid"); }, 10000ms)) << s.screen_text();
    const pid_t simulator = std::stoi(read_file(dir / "sim.pid"));
    const pid_t run = std::stoi(read_file(dir / "launcher.pid"));
    EXPECT_NE(read_file(dir / "held.txt").find(".quorvane.lock"), std::string::npos) << read_file(dir / "held.txt");
    ASSERT_EQ(::kill(run, signal_number), 0);
    EXPECT_TRUE(s.wait_until([&] { return process_gone(simulator); }, 5000ms)) << "the simulator lives on";
    ::kill(simulator, SIGKILL);
    const std::string ticks = read_file(dir / "ticks.txt");
    s.pump(500ms);
    EXPECT_EQ(read_file(dir / "ticks.txt"), ticks) << "something still writes";
    s.send_signal(SIGKILL);
    s.wait_exit();
  }
}

// ---- A full disk ---------------------------------------------------------------------------

const fs::path size_limit = FILE_SIZE_LIMIT;

e2e::PlainRun run_limited(std::size_t bytes, std::vector<std::string> argv, const fs::path& where) {
  argv.insert(argv.begin(), {size_limit.string(), std::to_string(bytes)});
  return e2e::run_without_terminal(argv, where, 20000ms);
}

// The environment the launcher gives: the interpreter as COMSPEC, the simulators on PATH.
class FullDisk : public Hostile {
 protected:
  void SetUp() override {
    Hostile::SetUp();
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    ::setenv("COMSPEC", (bin_dir / "qcmd").c_str(), 1);
    ::setenv("PATH", (bin_dir.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("COMSPEC");
    Hostile::TearDown();
  }

 private:
  std::string old_path_;
};

// Output that does not fit: the interpreter's own (an echo into results.tmp), a simulator's
// that the interpreter puts into results.tmp, an inner interpreter's: each says which file and
// why, stops, and exits with the status that says its output is incomplete. The lines after
// the failure never run.
TEST_F(FullDisk, TheInterpreterStopsAtAWriteThatFailsAndSaysWhere) {
  std::string loop = "for %%a in (";
  for (int i = 0; i < 40; ++i) loop += std::to_string(i) + " ";
  loop += ") do echo line %%a of the results>>results.tmp";
  write_file(dir / "fill.bat", test::crlf({"@echo off", loop, "echo done> done.txt"}));
  write_file(dir / "fight.bat", test::crlf({"@echo off", "pmars.exe -b -r 10 w.red w.red >>results.tmp",
                                            "echo done> done.txt"}));
  write_file(dir / "outer.bat", test::crlf({"@echo off", "%comspec% /c fill.bat < nul > nul", "echo done> done.txt"}));
  write_file(dir / "w.red", imp);
  struct Case {
    const char* line;
    std::string results_before;
  };
  for (const Case& c : {Case{"fill.bat", ""}, Case{"fight.bat", std::string(190, '-') + "\r\n"},
                        Case{"outer.bat", ""}}) {
    SCOPED_TRACE(c.line);
    write_file(dir / "results.tmp", c.results_before);
    fs::remove(dir / "done.txt");
    const e2e::PlainRun run = run_limited(200, {(bin_dir / "qcmd").string(), "/C", c.line}, dir.path());
    EXPECT_EQ(run.status, 74);
    EXPECT_NE(run.err.find("Write failure on results.tmp: File too large"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "done.txt"));
  }
  // Its own standard output too.
  const e2e::PlainRun run = e2e::run_without_terminal({"/bin/sh", "-c", "exec \"$0\" /C echo x > /dev/full",
                                                       (bin_dir / "qcmd").string()},
                                                      dir.path());
  EXPECT_EQ(run.status, 74);
  EXPECT_NE(run.err.find("Write failure on standard output: No space left on device"), std::string::npos) << run.err;
}

TEST_F(FullDisk, TheSimulatorsExitWithTheirOwnStatusWhenTheResultsDoNotFit) {
  write_file(dir / "w.red", imp);
  for (const char* simulator : {"pmars.exe", "exhaust.exe"}) {
    SCOPED_TRACE(simulator);
    for (const char* target : {"/dev/full", "out.txt"}) {
      const e2e::PlainRun run = run_limited(
          10, {"/bin/sh", "-c", "exec \"$0\" -r 10 w.red w.red > " + std::string(target), (bin_dir / simulator).string()},
          dir.path());
      EXPECT_EQ(run.status, 74) << target;
      EXPECT_NE(run.err.find("cannot write the results"), std::string::npos) << run.err;
    }
  }
}

// A disk that really fills up (a small tmpfs, where the tests may mount one): the interpreter
// and the simulator stop with the file and "No space left on device".
TEST_F(FullDisk, OnARealFullDiskTheInterpreterAndTheSimulatorSayWhy) {
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  if (::geteuid() != 0 || ::mount("quorvane-test", disk.c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here (it takes root): the full-disk run on a real disk is skipped";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  std::string loop = "for %%a in (";
  for (int i = 0; i < 200; ++i) loop += std::to_string(i) + " ";
  loop += ") do echo line %%a of the results, long enough to fill a page>>disk\\results.tmp";
  write_file(dir / "fill.bat", test::crlf({"@echo off", loop, "echo done> done.txt"}));
  e2e::PlainRun run = e2e::run_without_terminal({(bin_dir / "qcmd").string(), "/C", "fill.bat"}, dir.path(), 20000ms);
  EXPECT_EQ(run.status, 74);
  EXPECT_NE(run.err.find("Write failure on disk\\results.tmp: No space left on device"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir / "done.txt"));
  write_file(dir / "w.red", imp);
  run = e2e::run_without_terminal({"/bin/sh", "-c", "exec \"$0\" -r 10 w.red w.red > disk/out.txt",
                                   (bin_dir / "pmars.exe").string()},
                                  dir.path());
  EXPECT_EQ(run.status, 74);
  EXPECT_NE(run.err.find("cannot write the results: No space left on device"), std::string::npos) << run.err;
}

// A run on a disk that fills up while the second warrior's results are written (its long name
// is in every line the simulator prints about it): the run stops with the file and the cause
// on the screen and the code of a full disk; the first warrior's line stays, right, and no
// line is scored from the cut results.
TEST_F(Hostile, ARunOnAFullDiskStopsAndKeepsTheLinesBefore) {
  write_file(dir / "warriors" / "a.red", imp);
  write_file(dir / "warriors" / "b.red", ";redcode-94\n;name " + std::string(700, 'B') + "\n;assert 1\n mov.i 0, 1\n");
  write_file(dir / "bench" / "dead.red", dead_named("Dead"));
  write_file(dir / "bench" / "imp.red", imp);
  write_settings();
  e2e::PtyOptions options;
  options.directory = dir.path();
  screen_ = std::make_unique<e2e::PtyScreen>(
      std::vector<std::string>{size_limit.string(), "1200", (bin_dir / "quorvane").string()}, options);
  e2e::PtyScreen& s = *screen_;
  ASSERT_TRUE(s.wait_for_text(17, "[X] Exit")) << s.screen_text();
  s.type("r");
  EXPECT_TRUE(s.wait_for_anywhere("File too large", 20000ms)) << s.screen_text();
  EXPECT_TRUE(s.wait_for_anywhere("Error 61", 20000ms)) << s.screen_text();
  EXPECT_TRUE(s.wait_exit().has_value());
  EXPECT_EQ(report(), (std::vector<std::string>{"200.00  a.red         ****************************************"}));
}

// ---- Links in the folder -----------------------------------------------------------------

// Every file a run writes in the folder, planted as links: half of them to a file outside that
// must stay as it is, half to a name outside that must not come into being. The run writes
// its own files afresh in their place and scores as in a clean folder.
TEST_F(Hostile, PlantedLinksAreNeverWrittenThrough) {
  const std::vector<std::string> planted = {"benchtmp.bat", "result1.tmp", "warlst.tmp", "pmarstmp.bat",
                                            "DeleteMe", "results.tmp", ".quorvane.lock"};
  const e2e::TempDir outside;
  for (const std::string simulator : {"PMARS", "Exhaust"}) {
    SCOPED_TRACE(simulator);
    for (std::size_t i = 0; i < planted.size(); ++i) {
      const fs::path target = outside.path() / ("target-" + planted[i]);
      if (i % 2 == 0) write_file(target, "theirs\r\n");
      fs::remove(dir / planted[i]);
      fs::create_symlink(target, dir / planted[i]);
    }
    write_settings(simulator, simulator == "PMARS" ? "Fixed" : "Random");
    ASSERT_NO_FATAL_FAILURE(benchmark_imp_for_200(dead_named("Dead")));
    for (std::size_t i = 0; i < planted.size(); ++i) {
      const fs::path target = outside.path() / ("target-" + planted[i]);
      if (i % 2 == 0) {
        EXPECT_EQ(read_file(target), "theirs\r\n") << planted[i];
      } else {
        EXPECT_FALSE(fs::exists(target)) << planted[i];
      }
    }
  }
}

// ---- A stranger's bytes on the screen ----------------------------------------------------------

// The simulator quotes a line of a bench warrior that does not assemble, escape sequences and
// all: one that would retitle the terminal and one that would wipe the screen. On the run screen
// they are glyphs on a line of their own, and the report lines stay whole where they were.
TEST_F(Hostile, EscapeSequencesFromABenchWarriorShowAsGlyphs) {
  const std::string hostile = "\x1b]2;PWNED\x07\x1b[2J";
  for (const std::string simulator : {"PMARS", "Exhaust"}) {
    SCOPED_TRACE(simulator);
    fs::remove(dir / "benchrep.txt");
    write_file(dir / "warriors" / "dead.red", dead_named("Dead"));
    write_file(dir / "warriors" / "imp.red", imp);
    write_file(dir / "bench" / "aaa.red", ";redcode-94\n;name Evil" + hostile + "\n        mov.i 0, nowhere ; " + hostile + "\n");
    write_file(dir / "bench" / "imp.red", imp);
    write_settings(simulator, simulator == "PMARS" ? "Fixed" : "Random");
    e2e::PtyScreen& s = start();
    s.type("r");
    ASSERT_TRUE(s.wait_for_anywhere("--- press any key ---", 20000ms)) << s.screen_text();
    EXPECT_EQ(s.title(), "");
    const std::vector<std::string> lines = report();
    ASSERT_EQ(lines, (std::vector<std::string>{"000.00  dead.red      ", "100.00  imp.red       ********************"}));
    // The header, then for each warrior the simulator's two lines, the note and its line.
    EXPECT_EQ(s.row_trimmed(2), "To quit press Q or delete the DeleteMe file") << s.screen_text();
    EXPECT_EQ(s.row_trimmed(3), "Benchmarking...") << s.screen_text();
    for (int w = 0; w < 2; ++w) {
      const int first = 5 + 4 * w;
      EXPECT_EQ(s.row_trimmed(first), "bench/aaa.red:3: error: undefined label 'nowhere'") << s.screen_text();
      EXPECT_EQ(s.row_trimmed(first + 1), "            mov.i 0, nowhere ; ←]2;PWNED•←[2J") << s.screen_text();
      EXPECT_EQ(s.row_trimmed(first + 2).rfind("No result, not counted: ", 0), 0U) << s.screen_text();
      EXPECT_EQ(s.row_trimmed(first + 3), without_trailing_blanks(lines[static_cast<std::size_t>(w)])) << s.screen_text();
    }
    s.type(" ");
    s.type("x");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

// ---- Pipes where files belong ------------------------------------------------------------

// A pipe as the report, or as the settings file, would block its open until somebody opened
// the other end: a blank screen deaf to every key, holding the folder's lock. It is refused
// at once with a message, and the pipe is left as it was.
TEST_F(Hostile, APipeAsTheReportOrTheSettingsFileIsRefusedAtOnce) {
  write_file(dir / "warriors" / "imp.red", imp);
  write_file(dir / "bench" / "imp.red", imp);
  write_settings();
  // In turn, so that the settings file's pipe is met with the report's still in place.
  struct Case {
    const char* file;
    const char* key;  // what reads or writes the file
  };
  for (const Case& c : {Case{"benchrep.txt", "r"}, Case{"test.ini", "x"}}) {
    SCOPED_TRACE(c.file);
    fs::remove(dir / c.file);
    ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0666), 0);
    {
      e2e::PtyScreen& s = start();
      s.type(c.key);
      EXPECT_TRUE(s.wait_for_anywhere(std::string(c.file) + ": not an ordinary file")) << s.screen_text();
      EXPECT_TRUE(s.wait_for_anywhere("Error 75")) << s.screen_text();
      EXPECT_TRUE(s.wait_exit().has_value());
    }
    EXPECT_TRUE(fs::is_fifo(dir / c.file));
  }
}

}  // namespace
