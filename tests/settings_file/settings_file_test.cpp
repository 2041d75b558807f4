#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"
#include "settings/settings.h"
#include "support/failure.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using settings::Settings;

const std::string default_file =
    "[Test]\r\nwarriors\r\nbench\r\n 800 \r\n 200 \r\nFixed\r\nPMARS\r\nbenchrep.txt\r\n\r\nDisabled\r\n[End]\r\n";

class SettingsFile : public test::InScratchFolder {
 protected:
  void SetUp() override {
    support::reset_failure_state();
    InScratchFolder::SetUp();
  }
  void TearDown() override {
    InScratchFolder::TearDown();
    support::reset_failure_state();
  }
  static void put(const std::string& bytes) { test::write_file("test.ini", bytes); }
  static std::string get(const std::string& name = "test.ini") { return test::read_file(name); }
  static Settings loaded(const std::string& bytes) {
    put(bytes);
    Settings s;
    settings::load_settings(s);
    return s;
  }
  // Saving ends the program on a failure; a save that must work runs under a handler.
  static void save(const Settings& s) {
    EXPECT_EQ(test::failure_of([&s] { settings::save_settings(s); }), 0) << "the save failed";
  }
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
  EXPECT_EQ(get(), default_file);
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
  EXPECT_EQ(back.report_file, "  lead.txt");  // quoted, so the reader keeps the leading blanks
}

// Every text reads back as it was saved, whatever it holds; quotes appear only where a plain
// field would lose something, so a file of ordinary names stays as it always was.
TEST_F(SettingsFile, EveryTextReadsBackAsSaved) {
  const struct {
    std::string text;
    std::string line;  // as the file holds it
  } cases[] = {
      {"my,warriors", "\"my,warriors\""},
      {"rep,2024.txt", "\"rep,2024.txt\""},
      {"  lead", "\"  lead\""},
      {"tab\there", "\"tab\there\""},
      {std::string("ctrl\x1az"), std::string("\"ctrl\x1az\"")},
      {"cr\rlf\nend", "\"cr\rlf\nend\""},
      {"say\"hi\"", "say\"hi\""},
      {"trail  ", "trail  "},
      {"games\\war", "games\\war"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    Settings s;
    s.warrior_dir = c.text;
    s.bench_dir = c.text;
    s.report_file = c.text;
    s.last_warrior = c.text;
    save(s);
    EXPECT_NE(get().find("\r\n" + c.line + "\r\n"), std::string::npos) << testing::PrintToString(get());
    Settings back;
    settings::load_settings(back);
    EXPECT_EQ(fields(back), fields(s));
  }
}

// A text that neither form gives back (only a file name can bring one, as the resume position)
// is saved empty, and the settings after it still read back.
TEST_F(SettingsFile, ATextNoFormGivesBackIsSavedEmpty) {
  for (const std::string text : {"\"quoted.red", "a\"b,c.red", " \"x"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(settings::settings_file_keeps(text));
    Settings s;
    s.last_warrior = text;
    s.battle_self = "Enabled";
    save(s);
    Settings back;
    settings::load_settings(back);
    EXPECT_EQ(back.last_warrior, "");
    EXPECT_EQ(back.battle_self, "Enabled");
  }
}

// The folder's entries, hidden ones too: a save leaves nothing of its own behind.
std::set<std::string> entries(const fs::path& folder = ".") { return test::names_in(folder); }

const std::string old_file = "[Test]\r\nold\r\n";

TEST_F(SettingsFile, ALinkedFileIsUpdatedWhereItPointsAndStaysALink) {
  fs::create_directory("kept");
  test::write_file("kept/real.ini", old_file);
  fs::permissions("kept/real.ini", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("kept/real.ini", "test.ini");
  save(Settings{});
  EXPECT_TRUE(fs::is_symlink("test.ini"));
  EXPECT_EQ(get("kept/real.ini"), default_file);
  EXPECT_EQ(fs::status("kept/real.ini").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), (std::set<std::string>{"kept", "test.ini"}));
  EXPECT_EQ(entries("kept"), (std::set<std::string>{"real.ini"}));

  // A link to a file not made yet makes it.
  fs::remove("test.ini");
  fs::create_symlink("kept/later.ini", "test.ini");
  save(Settings{});
  EXPECT_TRUE(fs::is_symlink("test.ini"));
  EXPECT_EQ(get("kept/later.ini"), default_file);
}

TEST_F(SettingsFile, TheModeAndTheUsersOwnNewFileAreKept) {
  using fs::perms;
  for (const perms mode : {perms::owner_read | perms::owner_write,
                           perms::owner_read | perms::owner_write | perms::group_read | perms::group_write,
                           perms::owner_write}) {
    put(old_file);
    fs::permissions("test.ini", mode);
    test::write_file("test.ini.new", "mine");
    save(Settings{});
    EXPECT_EQ(fs::status("test.ini").permissions(), mode);
    fs::permissions("test.ini", perms::owner_read | perms::owner_write);
    EXPECT_EQ(get(), default_file);
    EXPECT_EQ(get("test.ini.new"), "mine");
    EXPECT_EQ(entries(), (std::set<std::string>{"test.ini", "test.ini.new"}));
    fs::remove("test.ini");
  }
}

// A file with a second name keeps both: it is written over where it stands.
TEST_F(SettingsFile, AHardLinkedFileKeepsItsOtherName) {
  put(old_file);
  fs::create_hard_link("test.ini", "other.ini");
  save(Settings{});
  EXPECT_EQ(get(), default_file);
  EXPECT_EQ(get("other.ini"), default_file);
  EXPECT_EQ(fs::hard_link_count("test.ini"), 2U);
}

using SettingsFileDeathTest = SettingsFile;

// Root may create files anywhere; the save then runs as a user who may not.
void drop_privileges() {
  if (::geteuid() != 0) return;
  if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(99);
}

TEST_F(SettingsFileDeathTest, AFolderThatTakesNoNewFileStillTakesTheSave) {
  put(old_file + std::string(200, 'x'));  // longer than the new content: the rest is cut off
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown("test.ini", 65534, 65534), 0);
  }
  fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(
      {
        drop_privileges();
        std::exit(test::failure_of([] { settings::save_settings(Settings{}); }));
      },
      ::testing::ExitedWithCode(0), "");
  fs::permissions(".", fs::perms::owner_all);
  EXPECT_EQ(get(), default_file);
  EXPECT_EQ(entries(), (std::set<std::string>{"test.ini"}));
}

TEST_F(SettingsFileDeathTest, ReadOnlyFileIsLeftAlone) {
  put("[Test]\r\nold\r\n");
  fs::permissions("test.ini", fs::perms::owner_read);
  EXPECT_EXIT(
      {
        std::exit(test::failure_of([] { settings::save_settings(Settings{}); }));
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
// before are still there, whole. The general failure handler closes all files, and with them
// goes the unfinished new one.
TEST_F(SettingsFileDeathTest, SaveThatFailsPartWayLeavesThePreviousFileWhole) {
  put(default_file);
  EXPECT_EXIT(
      {
        limit_file_size(40);
        Settings changed;
        changed.warrior_dir = std::string(60, 'w');
        const int code = test::failure_of([&changed] { settings::save_settings(changed); });
        support::file_close_all();
        std::exit(code);
      },
      ::testing::ExitedWithCode(61), "");
  EXPECT_EQ(get(), default_file);
  EXPECT_EQ(entries(), (std::set<std::string>{"test.ini"}));
}

}  // namespace
