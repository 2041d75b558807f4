// The two command-line faces: what the scoring reads, usage errors, and assembly failures
// that print no result line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mars.h"

namespace {

namespace fs = std::filesystem;

class Faces : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mars_faces_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    write("imp.red", ";name Imp\n;author A. K. Dewdney\n;assert 1\nmov 0, 1\n");
    write("dwarf.red", ";name Dwarf\n;assert 1\nadd #4, 3\nmov 2, @2\njmp -2\ndat #0, #0\n");
    write("broken.red", ";assert 1\nmov 0, 1\njmp nowhere\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return path(name);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  int pmars(std::vector<std::string> args) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = quorvane::mars::runPmars(args, o, e);
    out_ = o.str();
    err_ = e.str();
    return status;
  }
  int exhaust(std::vector<std::string> args) {
    std::ostringstream o;
    std::ostringstream e;
    const int status = quorvane::mars::runExhaust(args, o, e);
    out_ = o.str();
    err_ = e.str();
    return status;
  }

  fs::path dir_;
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

// Rounds spread over threads must give exactly the single-threaded tally.
TEST_F(Faces, ParallelRoundsMatchOneThread) {
  quorvane::mars::Settings s;
  s.rounds = 300;
  s.pspaceSize = quorvane::mars::defaultPspaceSize(s.coreSize);
  const std::vector<quorvane::mars::Warrior> ws = {quorvane::mars::assembleFile(path("imp.red"), s),
                                                   quorvane::mars::assembleFile(path("dwarf.red"), s)};
  quorvane::mars::BattleOptions one;
  one.seeding = quorvane::mars::Seeding::Checksum;
  one.threads = 1;
  quorvane::mars::BattleOptions many = one;
  many.threads = 8;
  const quorvane::mars::Mars mars(s);
  const auto a = mars.fight(ws, one);
  const auto b = mars.fight(ws, many);
  for (std::size_t w = 0; w < 2; ++w) {
    EXPECT_EQ(a.scores[w].survivedWith, b.scores[w].survivedWith);
    EXPECT_EQ(a.scores[w].deaths, b.scores[w].deaths);
  }
  EXPECT_EQ(a.wins(0) + a.losses(0) + a.ties(0), 300u);
}

}  // namespace
