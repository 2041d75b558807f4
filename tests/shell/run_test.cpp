// The interpreter run as the system runs it: the command lines it passes and the batch files
// it writes, with a stand-in simulator, hostile file names and bad input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "qcmd_fixture.h"
#include "support/command.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* simulator_command = "pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 ";
const std::vector<std::string> simulator_options{"-f", "-s", "800", "-p", "800", "-c", "8000", "-d", "20",
                                                 "-r", "200", "-b", "-l", "20"};

enum class SelfBattle { Disabled, Enabled };

std::string bench_batch(const std::string& bench_dir, SelfBattle self) {
  std::vector<std::string> lines{"@echo off", "if .%1==.Process goto %1", "if exist results.tmp del results.tmp",
                                 "for %%a in (" + support::quote_name(bench_dir + "\\*.red") + ") do call %0 Process %1 %%a"};
  if (self == SelfBattle::Enabled) lines.push_back("call %0 Process %1 %1");
  for (const char* line : {"goto End", ":Process"}) lines.emplace_back(line);
  lines.push_back(std::string(simulator_command) + "%2 %3 >>results.tmp");
  lines.emplace_back(":End");
  return crlf(lines);
}

const std::string wrapper_batch = crlf({"@echo off", "%comspec% /c benchtmp.bat %1 < nul > nul"});
const std::string view_batch = crlf({"@echo off", "type %1 | more", "pause > nul"});

// A file left behind: absent, or present with these bytes (nullopt: any).
struct Left {
  std::string name;
  bool present = true;
  std::optional<std::string> bytes;
};

struct LineCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // a name ending in "/" is a folder
  std::string line;
  std::vector<Left> left;
  std::string out;
  std::string message;  // on standard error; empty: none at all
};

class Lines : public QcmdTest {
 protected:
  void check(const LineCase& c) {
    fresh_work();
    for (const auto& [name, bytes] : c.files) {
      if (name.back() == '/') {
        fs::create_directories(work_ / name);
        continue;
      }
      fs::create_directories((work_ / name).parent_path());
      make(name, bytes);
    }
    const RunResult run = run_line(c.line);
    ASSERT_FALSE(run.hung) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(run.err, "") << c.what;
    } else {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    }
    for (const Left& left : c.left) {
      EXPECT_EQ(fs::exists(work_ / left.name), left.present) << c.what << ": " << left.name;
      if (!left.present || !left.bytes) continue;
      EXPECT_EQ(read_file(work_ / left.name), *left.bytes) << c.what << ": " << left.name;
    }
  }
};

// How the line reaches qcmd from a Linux shell: "/C line" in one argument as the system
// passes it, the line as the one argument after "/C" as `sh -c` takes it, or words after "/C"
// that are joined back into a line, each word quoted where it needs it.
TEST_F(Lines, TheLineAfterSlashCInEachForm) {
  make("a.red");
  make("b.red");
  struct Form {
    std::vector<std::string> arguments;
    std::string out;
  };
  const std::vector<Form> forms{
      {{"/C dir /b /on *.red"}, "a.red\r\nb.red\r\n"},
      {{"/c", "dir /b /on *.red"}, "a.red\r\nb.red\r\n"},
      {{"/C", "echo x| sort"}, "x\r\n"},
      {{"/c", "dir", "/b", "/on", "*.red"}, "a.red\r\nb.red\r\n"},
      // Words keep their blanks: the joined line quotes them.
      {{"/c", "echo", "two  blanks"}, "\"two  blanks\"\r\n"},
  };
  for (const Form& form : forms) {
    const RunResult run = run_qcmd(form.arguments);
    ASSERT_FALSE(run.hung) << form.arguments.back();
    EXPECT_EQ(run.out, form.out) << form.arguments.back();
    EXPECT_EQ(run.err, "") << form.arguments.back();
  }
}

TEST_F(Lines, TheSystemsCommandLinesLeaveTheirFiles) {
  const std::string report = "090.10 a.red  ******************\r\n162.50 b.red\r\n005.00 c.red *\r\n";
  const std::vector<LineCase> cases{
      {"the warrior list: bare names of ordinary .red files, sorted as DOS sorts",
       {{"warriors/b.red", ""}, {"warriors/A.red", ""}, {"warriors/a-b.red", ""}, {"warriors/c.txt", ""},
        {"warriors/.hidden.red", ""}, {"warriors/folder.red/", ""}, {"warriors/A.REDX", ""}},
       "dir /-p /on /b warriors\\*.red > warlst.tmp",
       {{"warlst.tmp", true, "A.red\r\na-b.red\r\nb.red\r\n"}}, "", ""},
      {"the stop sentinel is made", {}, "echo. > DeleteMe", {{"DeleteMe", true, std::nullopt}}, "", ""},
      {"the stop sentinel is deleted", {{"DeleteMe", " \r\n"}}, "if exist DeleteMe del DeleteMe", {{"DeleteMe", false, std::nullopt}}, "", ""},
      {"a missing sentinel is no failure", {}, "if exist DeleteMe del DeleteMe", {{"DeleteMe", false, std::nullopt}}, "", ""},
      {"the sorted report, descending", {{"benchrep.txt", report}}, "sort /r benchrep.txt >sortdrep.tmp",
       {{"sortdrep.tmp", true, "162.50 b.red\r\n090.10 a.red  ******************\r\n005.00 c.red *\r\n"},
        {"benchrep.txt", true, report}}, "", ""},
      {"sorting a missing report still leaves the file", {}, "sort /r benchrep.txt >sortdrep.tmp",
       {{"sortdrep.tmp", true, ""}}, "", "File not found"},
      {"the view without a terminal passes the report through", {{"viewtmp.bat", view_batch}, {"benchrep.txt", report}},
       "viewtmp.bat benchrep.txt", {}, report, ""},
      {"the view of a missing report says so and ends", {{"viewtmp.bat", view_batch}}, "viewtmp.bat benchrep.txt", {}, "",
       "File not found - benchrep.txt"},
  };
  for (const LineCase& c : cases) check(c);
}

TEST_F(Lines, BadInputGetsAMessageAndTheInterpreterGoesOn) {
  const std::vector<LineCase> cases{
      {"a batch file that is not there", {}, "benchtmp.bat warriors\\w1.red > out.txt", {{"out.txt", true, ""}}, "",
       "Bad command or file name"},
      {"an unknown command", {}, "frobnicate > out.txt", {{"out.txt", true, ""}}, "", "Bad command or file name"},
      {"a folder that is not there", {}, "dir /-p /on /b nofolder\\*.red > warlst.tmp", {{"warlst.tmp", true, ""}}, "",
       "Path not found"},
      {"no file matches", {{"warriors/", ""}}, "dir /-p /on /b warriors\\*.red > warlst.tmp", {{"warlst.tmp", true, ""}}, "",
       "File not found"},
      {"a redirection into a folder that is not there", {}, "echo x > nofolder\\out.txt", {}, "", "Path not found"},
      {"a missing label ends that batch file only",
       {{"jump.bat", crlf({"@echo off", "goto nowhere", "echo never"})},
        {"outer.bat", crlf({"@echo off", "call jump.bat", "echo back"})}},
       "outer.bat > out.txt", {{"out.txt", true, "back\r\n"}}, "", "Label not found"},
      {"a missing file through a pipe", {}, "type nofile | more > out.txt", {{"out.txt", true, ""}}, "",
       "File not found - nofile"},
      {"an if without its command", {}, "if exist DeleteMe", {}, "", "Syntax error"},
      {"pause without a terminal does not wait", {}, "pause", {}, "Press any key to continue . . . \r\n", ""},
      {"more without a terminal does not wait", {{"long.txt", std::string(5000, 'x') + "\r\n"}}, "more < long.txt", {},
       std::string(5000, 'x') + "\r\n", ""},
      {"a sort column past any number is a bad switch", {{"in.txt", "b\r\na\r\n"}},
       "sort /+99999999999999999999 in.txt > out.txt", {{"out.txt", true, ""}}, "",
       "Invalid switch - /+99999999999999999999"},
      {"a sort column past every line compares nothing", {{"in.txt", "b\r\na\r\n"}}, "sort /+999999999 in.txt", {},
       "b\r\na\r\n", ""},
      {"a batch file calling itself without end stops", {{"loop.bat", crlf({"@call loop.bat"})}}, "loop.bat", {}, "",
       "Batch files nested too deeply"},
  };
  for (const LineCase& c : cases) check(c);
}

// A redirection writes the folder's own file: a link under the name, to a file elsewhere or to
// nothing, is replaced and never written through; a pipe is refused at once, never waited on,
// whether written or read.
TEST_F(Lines, RedirectionsNeverGoThroughALinkOrWaitOnAPipe) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  write_file(outside / "theirs.txt", "theirs\r\n");
  fs::create_symlink(outside / "theirs.txt", work_ / "live.txt");
  fs::create_symlink(outside / "missing.txt", work_ / "dangling.txt");
  for (const char* line : {"echo x> live.txt", "echo x>> dangling.txt"}) {
    const RunResult run = run_line(line);
    ASSERT_FALSE(run.hung) << line;
    EXPECT_EQ(run.err, "") << line;
  }
  EXPECT_FALSE(fs::is_symlink(work_ / "live.txt"));
  EXPECT_EQ(read_file(work_ / "live.txt"), "x\r\n");
  EXPECT_EQ(read_file(work_ / "dangling.txt"), "x\r\n");
  EXPECT_EQ(read_file(outside / "theirs.txt"), "theirs\r\n");
  EXPECT_FALSE(fs::exists(outside / "missing.txt"));

  ASSERT_EQ(::mkfifo((work_ / "pipe.txt").c_str(), 0666), 0);
  for (const char* line : {"echo x > pipe.txt", "echo x >> pipe.txt", "sort < pipe.txt", "type pipe.txt"}) {
    const RunResult run = run_line(line);
    ASSERT_FALSE(run.hung) << line;
    EXPECT_EQ(run.out, "") << line;
    EXPECT_NE(run.err, "") << line;
  }
  EXPECT_TRUE(fs::is_fifo(work_ / "pipe.txt"));
}

// A batch file is read once and kept for the calls that follow, but never past a change: one
// rewritten in place to the same size at once after it was read (its times may not move), or
// replaced by another file under its name, is read again at the next call.
TEST_F(Lines, ABatchFileChangedBetweenTwoCallsIsReadAgain) {
  const std::vector<LineCase> cases{
      {"rewritten in place, the same size",
       {{"inner.bat", "@echo one\r\n"}, {"outer.bat", crlf({"@echo off", "call inner.bat", "echo @echo two> inner.bat", "call inner.bat"})}},
       "outer.bat", {{"inner.bat", true, "@echo two\r\n"}}, "one\r\ntwo\r\n", ""},
      {"replaced under its name",
       {{"inner.bat", "@echo one\r\n"},
        {"new.bat", "@echo two\r\n"},
        {"outer.bat", crlf({"@echo off", "call inner.bat", "mv new.bat inner.bat", "call inner.bat"})}},
       "outer.bat", {{"new.bat", false, std::nullopt}}, "one\r\ntwo\r\n", ""},
  };
  for (const LineCase& c : cases) check(c);
}

// Rewritten again and again faster than the file system's clock steps, each time to the same
// size, so that its times stay as they were: every call still runs what it holds then.
TEST_F(Lines, ABatchFileRewrittenWithinOneClockStepIsReadAgainEachTime) {
  std::vector<std::string> outer{"@echo off", "call inner.bat"};
  std::string expected = "one\r\n";
  for (int i = 0; i < 20; ++i) {
    const char* word = i % 2 == 0 ? "two" : "one";
    outer.push_back(std::string("echo @echo ") + word + "> inner.bat");
    outer.push_back("call inner.bat");
    expected += std::string(word) + "\r\n";
  }
  check({"rewritten at once, many times", {{"inner.bat", "@echo one\r\n"}, {"outer.bat", crlf(outer)}}, "outer.bat", {}, expected, ""});
}

// A file the owner made read-only is neither appended to nor emptied by a redirection, not
// even when the interpreter runs as root, and a program's output meant for it goes nowhere.
TEST_F(Lines, ARedirectionNeverWritesAReadOnlyFile) {
  install_simulator("pmars.exe");
  for (const char* line : {"echo x>> kept.txt", "echo x> kept.txt", "pmars.exe a b >> kept.txt", "pmars.exe a b > kept.txt"}) {
    SCOPED_TRACE(line);
    fresh_work();
    make("kept.txt", "kept\r\n");
    fs::permissions(work_ / "kept.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult run = run_line(line);
    ASSERT_FALSE(run.hung);
    EXPECT_NE(run.err.find("Access denied"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(work_ / "kept.txt"), "kept\r\n");
  }
  EXPECT_EQ(simulator_calls().size(), 0U);
}

// A program is run only when it can be: one found first that may not be run is passed over
// for the next, until it may; one that is no program says so, and the batch file goes on.
TEST_F(Lines, ProgramsThatCannotStartArePassedOverOrSaySo) {
  install_simulator("pmars.exe");
  make("pmars.exe", "no program\n");
  make("t.bat", crlf({"@echo off", "pmars.exe one", "chmod +x pmars.exe", "pmars.exe two", "echo after"}));
  const RunResult run = run_line("t.bat");
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.out, "after\r\n");
  EXPECT_NE(run.err.find("Bad command or file name"), std::string::npos) << run.err;
  const auto calls = simulator_calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0][0], "one");
}

class Bench : public QcmdTest {
 protected:
  void SetUp() override {
    QcmdTest::SetUp();
    install_simulator("pmars.exe");
  }
};

// Folders that last changed long ago have their names listed once and trusted for missing
// names too; a name that appears later changes the folder, and the next command sees it, as a
// program to run and as an argument in another case.
TEST_F(Bench, NamesMadeDuringARunAreFoundInFoldersListedBeforeThem) {
  make("Data.TXT", "x");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::path& folder : {work_, bin_}) fs::last_write_time(folder, long_ago);
  make("t.bat", crlf({"@echo off", "late", "pmars.exe data.txt NEW.TXT", "echo @echo found late> late.bat",
                      "echo y> new.txt", "call late", "pmars.exe data.txt NEW.TXT"}));
  const RunResult run = run_line("t.bat");
  ASSERT_FALSE(run.hung);
  EXPECT_NE(run.out.find("found late\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Bad command or file name"), std::string::npos) << run.err;
  const auto calls = simulator_calls();
  ASSERT_EQ(calls.size(), 2U) << run.out << run.err;
  EXPECT_EQ(calls[0][0], "Data.TXT");
  EXPECT_EQ(calls[0][1], "NEW.TXT");
  EXPECT_EQ(calls[1][0], "Data.TXT");
  EXPECT_EQ(calls[1][1], "new.txt");
}

enum class Through { BenchBatch, Wrapper };

struct BenchCase {
  SelfBattle self;
  Through through;
};

TEST_F(Bench, TheBenchBatchFightsEveryBenchWarriorInOrderAndAppends) {
  for (const BenchCase c : {BenchCase{SelfBattle::Disabled, Through::BenchBatch}, BenchCase{SelfBattle::Enabled, Through::BenchBatch},
                            BenchCase{SelfBattle::Enabled, Through::Wrapper}}) {
    SCOPED_TRACE(c.through == Through::Wrapper ? "through pmarstmp.bat" : "benchtmp.bat");
    fresh_work();
    fs::create_directories(work_ / "warriors");
    fs::create_directories(work_ / "bench");
    fs::remove(root_ / "calls.log");
    for (const char* name : {"warriors/w1.red", "bench/b2.red", "bench/b1.red", "bench/B3.red", "bench/notes.txt"}) make(name);
    make("results.tmp", "from the warrior before\r\n");
    const std::string batch = bench_batch("bench", c.self);
    EXPECT_EQ(crlf_lines(batch).size(), c.self == SelfBattle::Enabled ? 9U : 8U);
    make("benchtmp.bat", batch);
    make("pmarstmp.bat", wrapper_batch);

    const RunResult run = run_line(std::string(c.through == Through::Wrapper ? "pmarstmp.bat" : "benchtmp.bat") + " warriors\\w1.red");
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");

    std::vector<std::string> opponents{"bench/b1.red", "bench/b2.red", "bench/B3.red"};
    if (c.self == SelfBattle::Enabled) opponents.emplace_back("warriors/w1.red");
    const auto calls = simulator_calls();
    ASSERT_EQ(calls.size(), opponents.size());
    std::string results;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      std::vector<std::string> expected = simulator_options;
      expected.insert(expected.end(), {"warriors/w1.red", opponents[i]});
      expected.emplace_back(c.through == Through::Wrapper ? "stdin=nul" : "stdin=other");
      expected.insert(expected.end(), {"found", "found"});
      EXPECT_EQ(calls[i], expected);
      results += "warriors/w1.red vs " + opponents[i] + "\r\n";
    }
    EXPECT_EQ(read_file(work_ / "results.tmp"), results);
  }
}

// Names that a careless interpreter would read as pipes, redirections, variables or two words.
TEST_F(Bench, HostileNamesAreListedFoughtAndReportedAsThemselves) {
  const std::vector<std::string> warriors{"a|b.red", "x>y.red", "i<o.red", "100%.red", "%path%.red", "my warrior.red",
                                          "(x),;=.red", "say \"hi\".red", "&^!.red", "K\xC3\xA4mpfer.red"};
  const std::vector<std::string> bench{"b|1.red", "%comspec%.red"};
  const std::string warrior_dir = "my warriors";
  const std::string bench_dir = "my bench";
  fs::create_directories(work_ / warrior_dir);
  fs::create_directories(work_ / bench_dir);
  for (const std::string& name : warriors) make(warrior_dir + "/" + name);
  for (const std::string& name : bench) make(bench_dir + "/" + name);
  make("benchtmp.bat", bench_batch(bench_dir, SelfBattle::Enabled));
  make("pmarstmp.bat", wrapper_batch);
  const std::set<std::string> before = names_in(work_);

  RunResult run = run_line("dir /-p /on /b " + support::quote_name(warrior_dir + "\\*.red") + " > warlst.tmp");
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> listed = crlf_lines(read_file(work_ / "warlst.tmp"));
  ASSERT_EQ(listed.size(), warriors.size());

  std::size_t battles = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& name = listed[i];
    SCOPED_TRACE(name);
    fs::remove(root_ / "calls.log");
    const char* batch = i % 2 == 0 ? "benchtmp.bat " : "pmarstmp.bat ";
    // As the system passes it: code page 437 inside, UTF-8 on the way out.
    run = run_line(platform::cp437_to_utf8(batch + support::quote_name(warrior_dir + "\\" + name)));
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.err, "");
    const auto calls = simulator_calls();
    ASSERT_EQ(calls.size(), bench.size() + 1);
    const std::string warrior_path = warrior_dir + "/" + platform::cp437_to_utf8(name);
    const std::vector<std::string> opponents{bench_dir + "/%comspec%.red", bench_dir + "/b|1.red", warrior_path};
    for (std::size_t k = 0; k < calls.size(); ++k) {
      const auto& call = calls[k];
      ASSERT_EQ(call.size(), simulator_options.size() + 5);
      EXPECT_EQ(call[simulator_options.size()], warrior_path);
      EXPECT_EQ(call[simulator_options.size() + 1], opponents[k]);
      EXPECT_EQ(call[simulator_options.size() + 3], "found");
      EXPECT_EQ(call[simulator_options.size() + 4], "found");
      ++battles;
    }
  }
  EXPECT_EQ(battles, warriors.size() * 3);

  const std::string report_name = "100% report|x.txt";
  make(report_name, "001.00 a|b.red\r\n099.00 100%.red\r\n");
  run = run_line("sort /r " + support::quote_name(report_name) + " >sortdrep.tmp");
  EXPECT_EQ(read_file(work_ / "sortdrep.tmp"), "099.00 100%.red\r\n001.00 a|b.red\r\n");

  std::set<std::string> expected = before;
  for (const char* made : {"results.tmp", "warlst.tmp", "sortdrep.tmp"}) expected.emplace(made);
  expected.insert(report_name);
  EXPECT_EQ(names_in(work_), expected) << "nothing else may be created";
}

// Names that the listing and the bench loop must not offer, since nothing opens them as the
// file they name: DOS device names, whatever their extension and case, and names holding a
// backslash, which splits them into a folder and a file. Neither is an entry that is no file
// at all: a pipe would block the simulator that opens it.
TEST_F(Bench, NamesThatCannotBeOpenedAsThemselvesAreLeftOutWithAMessage) {
  const std::vector<std::pair<std::string, std::string>> left_out{
      {"con.red", "DOS device"}, {"nul.red", "DOS device"}, {"aux.red", "DOS device"}, {"prn.red", "DOS device"},
      {"com1.red", "DOS device"}, {"lpt1.red", "DOS device"}, {"NUL.x.red", "DOS device"}, {"Con.Red", "DOS device"},
      {"m\\n.red", "backslash"}, {"pipe.red", "pipe"}};
  for (const char* folder : {"warriors", "bench"}) {
    fs::create_directories(work_ / folder);
    for (const auto& [name, why] : left_out) {
      if (name == "pipe.red") {
        ASSERT_EQ(::mkfifo((work_ / folder / name).c_str(), 0600), 0);
      } else {
        make(std::string(folder) + "/" + name);
      }
    }
  }
  make("warriors/w1.red");
  make("bench/b1.red");
  make("benchtmp.bat", bench_batch("bench", SelfBattle::Disabled));
  make("pmarstmp.bat", wrapper_batch);
  const auto says_left_out = [&](const RunResult& run, const std::string& folder) {
    for (const auto& [name, why] : left_out) {
      const std::size_t at = run.err.find(folder + "\\" + name + ": ");
      EXPECT_NE(at, std::string::npos) << name << " in " << folder << ": " << run.err;
      if (at == std::string::npos) continue;
      const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
      EXPECT_NE(line.find(why), std::string::npos) << line;
      EXPECT_NE(line.find("left out"), std::string::npos) << line;
    }
  };

  RunResult run = run_line("dir /-p /on /b warriors\\*.red > warlst.tmp");
  ASSERT_FALSE(run.hung);
  EXPECT_EQ(read_file(work_ / "warlst.tmp"), "w1.red\r\n");
  says_left_out(run, "warriors");

  run = run_line("pmarstmp.bat warriors\\w1.red");
  ASSERT_FALSE(run.hung);
  const auto calls = simulator_calls();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0][simulator_options.size() + 1], "bench/b1.red");
  EXPECT_EQ(read_file(work_ / "results.tmp"), "warriors/w1.red vs bench/b1.red\r\n");
  says_left_out(run, "bench");
}

}  // namespace
}  // namespace shell_test
