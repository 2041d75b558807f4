// The two command-line faces: what the scoring reads, usage errors, and assembly failures
// that print no result line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/scratch_folder.h"
#include "mars.h"

namespace {

namespace fs = std::filesystem;

class Faces : public ::testing::Test {
 protected:
  void SetUp() override {
    write("imp.red", ";name Imp\n;author A. K. Dewdney\n;assert 1\nmov 0, 1\n");
    write("dwarf.red", ";name Dwarf\n;assert 1\nadd #4, 3\nmov 2, @2\njmp -2\ndat #0, #0\n");
    write("broken.red", ";assert 1\nmov 0, 1\njmp nowhere\n");
  }

  std::string write(const std::string& name, const std::string& text) {
    test::write_file(dir_ / name, text);
    return path(name);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  int pmars(std::vector<std::string> args) {
    quorvane::mars::Text o;
    quorvane::mars::Text e;
    const int status = quorvane::mars::runPmars(args, o, e);
    out_ = o.str();
    err_ = e.str();
    return status;
  }
  int exhaust(std::vector<std::string> args) {
    quorvane::mars::Text o;
    quorvane::mars::Text e;
    const int status = quorvane::mars::runExhaust(args, o, e);
    out_ = o.str();
    err_ = e.str();
    return status;
  }

  // The program run as a child with standard input from a file (/dev/null unless named), its
  // memory bounded, and ended by an alarm if it does not end by itself.
  struct ChildRun {
    bool exited = false;  // by itself, not by a signal (abort, out of time)
    int status = -1;
    std::string out;
    std::string err;
  };
  ChildRun run_child(const std::string& program, std::vector<std::string> args, const std::string& input = "/dev/null") {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = path("child.out");
    const std::string err = path("child.err");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(::open(input.c_str(), O_RDONLY), STDIN_FILENO);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      if (kSanitized) {
        // The sanitizer reserves more address space than any limit would allow; it bounds the
        // memory itself.
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string bounded = std::string(options ? options : "") + ":malloc_limit_mb=1000:hard_rss_limit_mb=1000";
        ::setenv("ASAN_OPTIONS", bounded.c_str(), 1);
      } else {
        const rlimit memory{kChildMemory, kChildMemory};
        ::setrlimit(RLIMIT_AS, &memory);
      }
      // Only a guard against a child that waits for ever; a loaded machine may be slow.
      ::alarm(120);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun run;
    run.exited = WIFEXITED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = test::read_file(out);
    run.err = test::read_file(err);
    return run;
  }

  static constexpr bool kSanitized = QUORVANE_SANITIZED;
  static constexpr rlim_t kChildMemory = rlim_t{1000} * 1000 * 1000;

  test::TempDir dir_;
  std::string out_;
  std::string err_;
};

TEST_F(Faces, BriefOutputIsWhatTheScoringReads) {
  ASSERT_EQ(pmars({"-b", "-r", "10", "-F", "4000", path("imp.red"), path("dwarf.red")}), 0);
  std::istringstream lines(out_);
  std::string first, second, results;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, results);
  EXPECT_EQ(first.rfind("Imp by A. K. Dewdney scores ", 0), 0u) << out_;
  EXPECT_EQ(second.rfind("Dwarf by Anonymous scores ", 0), 0u) << out_;
  std::istringstream r(results.substr(results.find(':') + 1));
  long w = 0, l = 0, t = 0;
  ASSERT_EQ(results.rfind("Results: ", 0), 0u) << out_;
  r >> w >> l >> t;
  EXPECT_EQ(w + l + t, 10);
  EXPECT_EQ(std::stol(first.substr(first.rfind(' '))), 3 * w + t);
  EXPECT_EQ(std::stol(second.substr(second.rfind(' '))), 3 * l + t);
}

TEST_F(Faces, WithoutBriefTheListingComesFirst) {
  ASSERT_EQ(pmars({"-r", "1", path("imp.red"), path("dwarf.red")}), 0);
  EXPECT_EQ(out_.rfind("Program \"Imp\" (length 1) by \"A. K. Dewdney\"", 0), 0u) << out_;
  EXPECT_LT(out_.find("Program \"Dwarf\""), out_.find(" scores "));
}

TEST_F(Faces, KothFormatGivesWinsAndTies) {
  ASSERT_EQ(pmars({"-b", "-k", "-r", "6", "-c", "10", path("imp.red"), path("imp.red")}), 0);
  EXPECT_EQ(out_, "0 6\n0 6\n");
}

// pMARS kept counts in 16 bits; past 32767 rounds they must keep counting.
TEST_F(Faces, CountsDoNotWrap) {
  ASSERT_EQ(pmars({"-b", "-r", "40000", "-c", "1", "-s", "80", "-l", "5", "-d", "5", path("imp.red"), path("imp.red")}), 0);
  EXPECT_NE(out_.find("scores 40000\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Results: 0 0 40000\n"), std::string::npos) << out_;
}

TEST_F(Faces, AssemblyFailurePrintsNoResult) {
  EXPECT_EQ(pmars({"-b", path("imp.red"), path("broken.red")}), 3);
  EXPECT_EQ(out_.find("scores"), std::string::npos);
  EXPECT_EQ(out_.find("Results"), std::string::npos);
  EXPECT_NE(err_.find(path("broken.red") + ":3:"), std::string::npos) << err_;
  EXPECT_NE(pmars({"-b", path("imp.red"), path("absent.red")}), 0);
  EXPECT_EQ(out_.find("Results"), std::string::npos);
  EXPECT_NE(err_.find("absent.red"), std::string::npos);
}

// Whatever the name stands for, only a regular file of at most a mebibyte is read: a device
// that never ends, a pipe that no one writes, a folder, a longer file are each refused with a
// message that names them and an exit status that is not 0, as warrior and as options file.
// n bytes of short comment lines.
std::string comment_lines(std::size_t n) {
  std::string text;
  while (text.size() < n) text += (std::string(std::min<std::size_t>(n - text.size(), 64) - 1, ';') + "\n");
  return text;
}

TEST_F(Faces, OnlyRegularFilesUpToTheLimitAreRead) {
  const std::string pipe = path("pipe.red");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string folder = path("folder.red");
  fs::create_directory(folder);
  const std::string longer = write("longer.red", comment_lines(quorvane::mars::kMaxInputFileBytes - 8) + "mov 0, 1\n");
  const std::string imp = path("imp.red");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string named;
    const char* says;
  };
  const std::vector<std::pair<std::string, const char*>> refused{
      {"/dev/zero", "a device"}, {pipe, "a pipe"}, {folder, "a folder"}, {longer, "longer than 1048576 bytes"}};
  std::vector<Case> cases;
  for (const auto& [bad, says] : refused) {
    cases.push_back({PMARS_PATH, {"-b", "-r", "1", imp, bad}, bad, says});
    cases.push_back({PMARS_PATH, {"-b", "-r", "1", "-@", bad, imp, imp}, bad, says});
    cases.push_back({EXHAUST_PATH, {"-r", "1", imp, bad}, bad, says});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " ... " + c.args[c.args.size() - 3] + " " + c.args[c.args.size() - 2] + " " + c.args.back());
    const ChildRun run = run_child(c.program, c.args);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.status - 128;
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find(c.named + ": error: " + c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // A warrior of exactly the limit is read, and so is the same length of options.
  const std::string at_limit =
      write("limit.red", ";name Imp\nmov 0, 1\n" + comment_lines(quorvane::mars::kMaxInputFileBytes - 19));
  ASSERT_EQ(fs::file_size(at_limit), quorvane::mars::kMaxInputFileBytes);
  EXPECT_EQ(pmars({"-b", "-r", "1", imp, at_limit}), 0) << err_;
  EXPECT_NE(out_.find("Imp by Anonymous scores"), std::string::npos) << out_;
  const std::string options = write("options", "-r 3\n" + std::string(quorvane::mars::kMaxInputFileBytes - 5, ' '));
  EXPECT_EQ(pmars({"-b", "-@", options, imp, imp}), 0) << err_;
  EXPECT_NE(out_.find("Results: 0 0 3"), std::string::npos) << out_;
}

// A warrior on standard input ("-") is read by the program itself up to the same limit as a
// file, and its results and messages reach the program's own output and error.
TEST_F(Faces, StandardInputUpToTheLimitIsRead) {
  const std::string imp = path("imp.red");
  const std::string at_limit =
      write("limit.red", ";name Imp\nmov 0, 1\n" + comment_lines(quorvane::mars::kMaxInputFileBytes - 19));
  const std::string longer = write("longer.red", comment_lines(quorvane::mars::kMaxInputFileBytes - 8) + "mov 0, 1\n");
  const ChildRun read = run_child(PMARS_PATH, {"-b", "-r", "2", imp, "-"}, at_limit);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find("Imp by Anonymous scores 2\r\nResults: 0 0 2\r\n"), std::string::npos) << read.out;
  EXPECT_NE(read.err.find("standard input: warning: missing ';assert'"), std::string::npos) << read.err;
  const ChildRun refused = run_child(PMARS_PATH, {"-b", "-r", "2", imp, "-"}, longer);
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("standard input: error: longer than 1048576 bytes"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
}

struct UsageCase {
  std::vector<std::string> options;
  const char* message;
};

TEST_F(Faces, UsageErrorsExitWithTwo) {
  const std::vector<UsageCase> cases = {
      {{"-f", "-F", "200"}, "Only one of -f and -F"},
      {{"-F", "50"}, "-F may not be less than -d"},
      {{"-d", "50"}, "-d may not be less than -l"},
      {{"-r", "x"}, "Bad argument"},
      {{"-s", "0"}, "must be in the range"},
      {{"-Z"}, "Unknown option"},
      {{"-s", "150"}, "Core size is too small"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(path("imp.red"));
    args.push_back(path("dwarf.red"));
    EXPECT_EQ(pmars(args), 2) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_TRUE(out_.empty());
  }
  EXPECT_EQ(pmars({"-b"}), 2);
  EXPECT_NE(err_.find("No warrior file"), std::string::npos);
}

TEST_F(Faces, OptionsFileAndToggles) {
  write("opts", "-r 5 ; five rounds\n-b -F\n  300\n");
  ASSERT_EQ(pmars({"-@", path("opts"), path("imp.red"), path("dwarf.red")}), 0);
  EXPECT_EQ(out_.find("Program"), std::string::npos) << "-b from the file";
  EXPECT_NE(out_.find("Results: "), std::string::npos);
  ASSERT_EQ(pmars({"-bb", "-r", "1", path("imp.red"), path("dwarf.red")}), 0);
  EXPECT_NE(out_.find("Program"), std::string::npos) << "a repeated switch turns it off";
}

// A score formula can give negative points and counts can pass 32 bits; both are printed
// whole, with their sign.
TEST_F(Faces, NumbersArePrintedWhole) {
  ASSERT_EQ(pmars({"-b", "-r", "3", "-=", "0-7", path("imp.red"), path("imp.red")}), 0) << err_;
  EXPECT_NE(out_.find("Imp by A. K. Dewdney scores -21\n"), std::string::npos) << out_;
  struct Case {
    std::string text;
    const char* want;
  };
  const std::vector<Case> cases = {
      {(quorvane::mars::Text() << std::uint64_t{18446744073709551615u}).str(), "18446744073709551615"},
      {(quorvane::mars::Text() << -9223372036854775807L - 1).str(), "-9223372036854775808"},
      {(quorvane::mars::Text() << 0u << ' ' << std::size_t{7} << "x" << 'y').str(), "0 7xy"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want);
}

TEST_F(Faces, ExhaustPrintsWinsAndTiesPerWarrior) {
  ASSERT_EQ(exhaust({"-r", "4", "-c", "10", "-s", "800", "-p", "800", "-d", "20", "-b", path("imp.red"), path("dwarf.red")}), 0);
  std::istringstream in(out_);
  long w1 = 0, t1 = 0, w2 = 0, t2 = 0;
  in >> w1 >> t1 >> w2 >> t2;
  EXPECT_TRUE(in.good() || in.eof());
  EXPECT_EQ(t1, t2);
  EXPECT_LE(w1 + t1 + w2, 4);
  EXPECT_EQ(exhaust({"-r", "4", path("imp.red"), path("broken.red")}), 3);
  EXPECT_TRUE(out_.empty());
}

// How deep a warrior's text nests is the warrior's to choose: the program assembles what
// pMARS assembles (a chain of 12 000 EQUs, each naming the one before) and refuses the rest
// with the file and the line, never a crash, never a line dropped in silence.
struct LimitCase {
  const char* what;
  std::string body;
  const char* error;  // nullptr: the warrior assembles and fights
  int line = 0;
};

std::string equ_chain(int length) {
  std::string text = "e0 equ 1\n";
  for (int i = 1; i < length; ++i) text += "e" + std::to_string(i) + " equ e" + std::to_string(i - 1) + "\n";
  return text + "mov e" + std::to_string(length - 1) + ", 1\n";
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(Faces, AssemblerLimitsEndInAResultOrAnError) {
  const std::vector<LimitCase> cases = {
      {"a chain of 12000 EQUs", equ_chain(12000), nullptr},
      {"EQU text past 64 KB", "x equ " + std::string(4000, '1') + "\ny equ " + repeated("x ", 17) + "\ndat y\ndat 1\n",
       "the line's EQU text expands past 65536 characters", 4},
      {"20000 nested FOR blocks", repeated("for 1\n", 20000) + "dat 1\n" + repeated("rof\n", 20000),
       "FOR blocks nested more than 100 deep", 102},
      {"30000 labels on one line", "q dat 1\ndat 0" + repeated("+q", 30000) + "\n",
       "the line's EQU text expands past 65536 characters", 3},
      {"10000 operators in a row", "dat 0" + repeated("+1", 10000) + "\n", "expression nested more than 2000 deep", 2},
      {"60000 signs in a row", "dat " + std::string(60000, '-') + "1\n", "expression nested more than 2000 deep", 2},
  };
  for (const LimitCase& c : cases) {
    const std::string file = write("limit.red", ";assert 1\n" + c.body);
    const ChildRun run = run_child(PMARS_PATH, {"-b", "-r", "1", file, path("imp.red")});
    ASSERT_TRUE(run.exited) << c.what << ": ended by signal " << run.status - 128;
    if (c.error == nullptr) {
      EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
      EXPECT_NE(run.out.find("Results: "), std::string::npos) << c.what;
      continue;
    }
    EXPECT_EQ(run.status, 3) << c.what;
    EXPECT_EQ(run.out.find("scores"), std::string::npos) << c.what;
    const std::string where = file + ":" + std::to_string(c.line) + ": error: ";
    EXPECT_NE(run.err.find(where + c.error), std::string::npos) << c.what << "\n" << run.err.substr(0, 300);
  }
}

// Rounds spread over threads must give exactly the single-threaded tally, however many
// threads start one another and whether there are more of them than rounds.
TEST_F(Faces, ParallelRoundsMatchOneThread) {
  struct Case {
    std::uint64_t rounds;
    unsigned threads;
  };
  for (const Case c : {Case{300, 8}, Case{300, 2}, Case{300, 3}, Case{300, 15}, Case{301, 7}, Case{3, 15}}) {
    quorvane::mars::Settings s;
    s.rounds = c.rounds;
    s.pspaceSize = quorvane::mars::defaultPspaceSize(s.coreSize);
    const std::vector<quorvane::mars::Warrior> ws = {quorvane::mars::assembleFile(path("imp.red"), s),
                                                     quorvane::mars::assembleFile(path("dwarf.red"), s)};
    quorvane::mars::BattleOptions one;
    one.seeding = quorvane::mars::Seeding::Checksum;
    one.threads = 1;
    quorvane::mars::BattleOptions many = one;
    many.threads = c.threads;
    const quorvane::mars::Mars mars(s);
    const auto a = mars.fight(ws, one);
    const auto b = mars.fight(ws, many);
    for (std::size_t w = 0; w < 2; ++w) {
      EXPECT_EQ(a.scores[w].survivedWith, b.scores[w].survivedWith) << c.rounds << " rounds, " << c.threads << " threads";
      EXPECT_EQ(a.scores[w].deaths, b.scores[w].deaths) << c.rounds << " rounds, " << c.threads << " threads";
    }
    EXPECT_EQ(a.wins(0) + a.losses(0) + a.ties(0), c.rounds);
  }
}

}  // namespace

// A team started ahead of its battle serves it, in more than one block of rounds (a job
// each), and a battle handed a team that has served one already, or that was made for
// other settings, plays on a team of its own: every tally the same as on one thread.
TEST_F(Faces, TeamStartedAheadServesItsBattle) {
  using namespace quorvane::mars;
  Settings s;
  s.coreSize = 800;
  s.maxProcesses = 800;
  s.maxCycles = 8000;
  s.maxLength = 20;
  s.minDistance = 20;
  s.rounds = 5000;
  s.pspaceSize = defaultPspaceSize(s.coreSize);
  write("stone.red", ";name Stone\n;assert 1\nspl 0\nmov <5, @-1\nadd #7, -1\njmp -2\n");
  BattleOptions one;
  one.seeding = Seeding::Position;
  one.threads = 1;
  BattleOptions many = one;
  many.threads = 7;
  Team team(s, 2, many);
  Settings other = s;  // the team's engines would play it on the wrong core
  other.coreSize = 1000;
  for (const std::uint32_t position : {333u, 780u}) {
    one.fixedPosition = many.fixedPosition = position;
    for (const Settings& battle : {s, other}) {
      const std::vector<Warrior> ws = {assembleFile(path("imp.red"), battle), assembleFile(path("stone.red"), battle)};
      const Mars mars(battle);
      const BattleResult a = mars.fight(ws, one);
      const BattleResult b = mars.fight(ws, many, team);
      // A team kept to the process's end, as the programs start it: its helpers run on
      // stacks of its own.
      Team kept(battle, 2, many, TeamMemory::LeftToExit);
      const BattleResult c = mars.fight(ws, many, kept);
      for (std::size_t w = 0; w < 2; ++w) {
        EXPECT_EQ(a.scores[w].survivedWith, b.scores[w].survivedWith) << position << ", core " << battle.coreSize;
        EXPECT_EQ(a.scores[w].deaths, b.scores[w].deaths) << position << ", core " << battle.coreSize;
        EXPECT_EQ(a.scores[w].survivedWith, c.scores[w].survivedWith) << position << ", kept, core " << battle.coreSize;
        EXPECT_EQ(a.scores[w].deaths, c.scores[w].deaths) << position << ", kept, core " << battle.coreSize;
      }
      EXPECT_EQ(b.wins(0) + b.losses(0) + b.ties(0), s.rounds);
      EXPECT_GT(a.wins(0) * a.losses(0) * a.ties(0), 0u) << "rounds of every kind, or the test shows little";
    }
  }
  // A warrior that reads P-space plays its rounds in turn, the team sent away unused.
  write("switch.red", ";name Switch\n;assert 1\nldp.ab #0, #1\njmz.b 2, #1\nspl 0\nmov 0, 1\n");
  const std::vector<Warrior> ws = {assembleFile(path("switch.red"), s), assembleFile(path("stone.red"), s)};
  Team unused(s, 2, many);
  const BattleResult a = Mars(s).fight(ws, one);
  const BattleResult b = Mars(s).fight(ws, many, unused);
  for (std::size_t w = 0; w < 2; ++w) {
    EXPECT_EQ(a.scores[w].survivedWith, b.scores[w].survivedWith) << "P-space";
    EXPECT_EQ(a.scores[w].deaths, b.scores[w].deaths) << "P-space";
  }
  EXPECT_EQ(b.wins(0) + b.losses(0) + b.ties(0), s.rounds);
}
