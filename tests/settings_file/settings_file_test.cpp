#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings/settings.h"
#include "support/failure.h"

namespace {

namespace fs = std::filesystem;
using settings::Settings;

const std::string kDefaultFile =
    "[Test]\r\nwarriors\r\nbench\r\n 800 \r\n 200 \r\nFixed\r\nPMARS\r\nbenchrep.txt\r\n\r\nDisabled\r\n[End]\r\n";

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    support::reset_failure_state();
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("quorvane-ini-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
    support::reset_failure_state();
  }
  static void put(const std::string& bytes) { std::ofstream("test.ini", std::ios::binary) << bytes; }
  static std::string get(const std::string& name = "test.ini") {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static Settings loaded(const std::string& bytes) {
    put(bytes);
    Settings s;
    settings::load_settings(s);
    return s;
  }
  // Saving ends the program on a failure; a save that must work runs under a handler.
  static void save(const Settings& s) {
    try {
      settings::save_settings(s);
    } catch (const support::Failure& failure) {
      support::resume_at();
      FAIL() << "save failed with " << failure.code;
    }
  }

  fs::path old_;
  fs::path dir_;
};

// The fields that the tests compare, as one text.
std::string fields(const Settings& s) {
  return s.warrior_dir + "|" + s.bench_dir + "|" + std::to_string(s.core_size) + "|" + std::to_string(s.rounds) +
         "|" + s.battle_sequence + "|" + s.simulator + "|" + s.report_file + "|" + s.last_warrior + "|" +
         s.battle_self;
}

TEST_F(SettingsFile, DefaultsWrittenByteForByte) {
  Settings s;
  settings::load_settings(s);  // no file: the defaults stay
  EXPECT_EQ(fields(s), fields(Settings{}));
  save(s);
  EXPECT_EQ(get(), kDefaultFile);
  EXPECT_FALSE(fs::exists("test.ini.new"));
}

TEST_F(SettingsFile, RoundTrip) {
  Settings s;
  s.warrior_dir = "games\\war";
  s.bench_dir = "/abs/bench";
  s.core_size = 8000;
  s.rounds = 2.5f;
  s.battle_sequence = "Permutate";
  s.simulator = "Exhaust";
  s.report_file = "rep.txt  ";
  s.last_warrior = "imp.red";
  s.battle_self = "Enabled";
  save(s);
  EXPECT_NE(get().find("\r\n 2.5 \r\n"), std::string::npos);
  Settings back;
  settings::load_settings(back);
  EXPECT_EQ(fields(back), fields(s));
}

TEST_F(SettingsFile, WhatCannotBeReadKeepsItsDefault) {
  const Settings defaults;
  const struct {
    std::string file;
    std::string expected;
  } cases[] = {
      {"", fields(defaults)},
      {"[Other]\r\nw\r\nb\r\n 80 \r\n 10 \r\n", "w|b|80.000000|10.000000|Fixed|PMARS|benchrep.txt||Disabled"},
      {"[Test]\r\ngames\\a,b\r\nbench\r\n 800 \r\n 200 \r\nFixed\r\nPMARS\r\nbenchrep.txt\r\n\r\nDisabled\r\n[End]\r\n",
       "games\\a|b|0.000000|800.000000|200 |Fixed|PMARS|benchrep.txt|"},
      {"[Test]\r\n  w  \r\nb\r\nabc\r\n 200 \r\n", "w  |b|0.000000|200.000000|Fixed|PMARS|benchrep.txt||Disabled"},
      {"[Test]\r\nw\r\nb\r\n 8000 x\r\n 200 \r\nFixed\r\n",
       "w|b|8000.000000|0.000000|200 |Fixed|benchrep.txt||Disabled"},
      {"[Test]\r\nw\r\nb\r\n 1E+39 \r\n 300 \r\nRandom\r\n", "w|b|800.000000|200.000000|Fixed|PMARS|benchrep.txt||Disabled"},
      {"[Test]\r\nw\r\nb\r\n 800 \r\n 200 \r\nFixed\r\nPMARS\r\nbenchrep.txt\r\n\r\nDisabled", "w|b|800.000000|200.000000|Fixed|PMARS|benchrep.txt||Disabled"},
      {std::string("\x01\x02\xff\x1a garbage"), fields(defaults)},
      {"[Test]\r\n" + std::string(40000, 'w') + "\r\nb\r\n", fields(defaults)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fields(loaded(c.file)), c.expected) << testing::PrintToString(c.file.substr(0, 80));
    EXPECT_FALSE(support::handler_running());
  }
}

TEST_F(SettingsFile, ReportNameBlanks) {
  Settings s;
  s.report_file = "  lead.txt";
  save(s);
  Settings back;
  settings::load_settings(back);
  EXPECT_EQ(back.report_file, "lead.txt");  // leading blanks are skipped when read
}

using SettingsFileDeathTest = SettingsFile;

TEST_F(SettingsFileDeathTest, ReadOnlyFileIsLeftAlone) {
  put("[Test]\r\nold\r\n");
  fs::permissions("test.ini", fs::perms::owner_read);
  EXPECT_EXIT(
      {
        support::on_failure(support::Handler::General);
        try {
          settings::save_settings(Settings{});
        } catch (const support::Failure& failure) {
          std::exit(failure.code);
        }
      },
      ::testing::ExitedWithCode(75), "");
  EXPECT_EQ(get(), "[Test]\r\nold\r\n");
  EXPECT_FALSE(fs::exists("test.ini.new"));
}

// Files of this process can grow to at most `bytes`; a write past it comes back short.
void limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// A disk that fills up during the save: the short write fails with 61 and the settings saved
// before are still there, whole.
TEST_F(SettingsFileDeathTest, SaveThatFailsPartWayLeavesThePreviousFileWhole) {
  put(kDefaultFile);
  EXPECT_EXIT(
      {
        limit_file_size(40);
        support::on_failure(support::Handler::General);
        try {
          Settings changed;
          changed.warrior_dir = std::string(60, 'w');
          settings::save_settings(changed);
        } catch (const support::Failure& failure) {
          std::exit(failure.code);
        }
      },
      ::testing::ExitedWithCode(61), "");
  EXPECT_EQ(get(), kDefaultFile);
  EXPECT_FALSE(fs::exists("test.ini.new"));
}

}  // namespace
