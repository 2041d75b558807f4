#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/scratch_folder.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"

namespace {

namespace fs = std::filesystem;
using platform::DosError;

class DosNames : public test::InScratchFolder {
 protected:
  void SetUp() override {
    InScratchFolder::SetUp();
    fs::create_directories(fs::path("Warriors") / "Sub");
    test::write_file(fs::path("Warriors") / "Imp.red", "x");
    test::write_file(fs::path("Warriors") / "imp.RED", "y");
    test::write_file(fs::path("Warriors") / ".hidden.red", "z");
    fs::create_directories("K\xC3\xA4mpfer");  // "Kämpfer" in UTF-8
  }
  static DosError error_of(std::string_view name) {
    try {
      platform::resolve_dos_name(name);
    } catch (const platform::DosFault& fault) {
      return fault.error;
    }
    return DosError::None;
  }
};

TEST_F(DosNames, PartsMatchInEitherCaseExactFirst) {
  EXPECT_EQ(platform::resolve_dos_name("WARRIORS\\IMP.RED").path.substr(0, 9), "Warriors/");
  EXPECT_EQ(platform::resolve_dos_name("warriors/Imp.red").path, "Warriors/Imp.red");
  EXPECT_EQ(platform::resolve_dos_name("warriors/imp.RED").path, "Warriors/imp.RED");
  EXPECT_TRUE(platform::resolve_dos_name("warriors\\sub").is_directory);
  EXPECT_TRUE(platform::resolve_dos_name("warriors\\sub\\..\\imp.red").exists);
  EXPECT_TRUE(platform::resolve_dos_name(".\\warriors\\").is_directory);
}

// The Linux path a name gives is the same whether every part exists under its exact name (one
// look-up of the whole path) or some part is found in another case, step by step: "." and
// empty parts left out, ".." kept where it stands.
TEST_F(DosNames, PathsHaveOneFormHoweverTheyAreFound) {
  struct Case {
    std::string dos_name;
    std::string path;
    bool exists;
    bool is_directory;
  };
  const std::string here = fs::current_path().string();
  const std::string folder = fs::current_path().filename().string();
  const std::vector<Case> cases{
      {"Warriors\\\\Imp.red", "Warriors/Imp.red", true, false},
      {"warriors\\Imp.red", "Warriors/Imp.red", true, false},
      {".\\Warriors\\.\\Imp.red", "Warriors/Imp.red", true, false},
      {"Warriors\\Sub\\..\\imp.RED", "Warriors/Sub/../imp.RED", true, false},
      {"WARRIORS\\SUB\\..\\imp.RED", "Warriors/Sub/../imp.RED", true, false},
      {"Warriors\\Sub", "Warriors/Sub", true, true},
      {"warriors\\SUB", "Warriors/Sub", true, true},
      {"Warriors\\Sub\\NEW.RED", "Warriors/Sub/new.red", false, false},
      {"..\\" + folder + "\\Warriors\\Imp.red", "./../" + folder + "/Warriors/Imp.red", true, false},
      {here + "/Warriors/Imp.red", here + "/Warriors/Imp.red", true, false},
  };
  for (const Case& c : cases) {
    const platform::HostPath found = platform::resolve_dos_name(c.dos_name);
    EXPECT_EQ(found.path, c.path) << c.dos_name;
    EXPECT_EQ(found.exists, c.exists) << c.dos_name;
    EXPECT_EQ(found.is_directory, c.is_directory) << c.dos_name;
  }
  // A file on the way is no folder, whether the whole path is looked up or each part.
  EXPECT_EQ(error_of("Warriors\\Imp.red\\x"), DosError::PathNotFound);
  EXPECT_EQ(error_of("WARRIORS\\IMP.RED\\x"), DosError::PathNotFound);
}

// A folder's entry by a one-part name: the exact name without asking for the folder's entries,
// else the one equal but for case, from the entries given (a cache may be out of date).
TEST_F(DosNames, FolderEntryAsksForTheEntriesOnlyWhenTheExactNameIsMissing) {
  int asked = 0;
  const platform::FoldedEntries stale{{"OLD.RED", "Old.red"}};
  const platform::EntrySource cache = [&]() -> const platform::FoldedEntries& {
    ++asked;
    return stale;
  };
  EXPECT_EQ(platform::folder_entry("Warriors", "Imp.red", cache), "Imp.red");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(platform::folder_entry("Warriors", "OLD.red", cache), "Old.red");
  EXPECT_EQ(platform::folder_entry("Warriors", "IMP.RED", cache), std::nullopt);
  EXPECT_EQ(asked, 2);
  // Without a cache the folder is read now; of "Imp.red" and "imp.RED" one is found.
  const auto found = platform::folder_entry("Warriors", "IMP.RED");
  ASSERT_TRUE(found);
  EXPECT_TRUE(*found == "Imp.red" || *found == "imp.RED") << *found;
  EXPECT_EQ(platform::folder_entry("", "k\x84MPFER"), "K\xC3\xA4mpfer");
  EXPECT_EQ(platform::folder_entry("Warriors", "missing.red"), std::nullopt);
  EXPECT_EQ(platform::folded_entries("nowhere").size(), 0U);
}

TEST(DosNameParts, SeparatorsAndDrives) {
  for (const char* name : {"a\\b", "a/b", "c:x", "\\"}) EXPECT_TRUE(platform::has_separator(name)) << name;
  for (const char* name : {"", "imp.red", "x.y.z"}) EXPECT_FALSE(platform::has_separator(name)) << name;
}

TEST(LinuxText, InCodePage437WhereItCanBe) {
  EXPECT_EQ(platform::linux_text_to_cp437("K\xC3\xA4mpfer"), "K\x84mpfer");
  EXPECT_EQ(platform::linux_text_to_cp437("\xE2\x82\xAC sign"), "\xE2\x82\xAC sign");  // no euro in 437
  EXPECT_EQ(platform::linux_text_to_cp437("\xFF bad"), "\xFF bad");
}

TEST_F(DosNames, NewNames) {
  EXPECT_EQ(platform::resolve_dos_name("WARRIORS\\NEW.TXT").path, "Warriors/new.txt");
  EXPECT_EQ(platform::resolve_dos_name("warriors\\New.TXT").path, "Warriors/New.TXT");
  EXPECT_FALSE(platform::resolve_dos_name("NEW.TXT").exists);
}

TEST_F(DosNames, MissingFoldersAndDrives) {
  EXPECT_EQ(error_of("nowhere\\x.txt"), DosError::PathNotFound);
  EXPECT_EQ(error_of("warriors\\imp.red\\x"), DosError::PathNotFound);
  EXPECT_EQ(error_of("C:\\x.txt"), DosError::PathNotFound);
  EXPECT_EQ(error_of("warriors\\x.txt"), DosError::None);
}

TEST_F(DosNames, CodePage437NamesCrossAsUtf8) {
  const std::string dos_name = "k\x84mpfer";  // 0x84 is a-umlaut in code page 437
  const auto host = platform::resolve_dos_name(dos_name);
  EXPECT_TRUE(host.is_directory);
  EXPECT_EQ(host.path, "K\xC3\xA4mpfer");
  const auto listed = platform::list_dos_directory("", "k*");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "K\x84mpfer");
}

TEST_F(DosNames, ListingLeavesOutHiddenNames) {
  auto listed = platform::list_dos_directory("warriors", "*.red");
  std::vector<std::string> names;
  for (const auto& e : listed) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Imp.red", "imp.RED"}));
  EXPECT_THROW(platform::list_dos_directory("nowhere", "*.*"), platform::DosFault);
}

TEST(DosWildcards, Matching) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.red", "imp.red", true},   {"*.red", "IMP.RED", true}, {"*.red", "imp.redx", false},
      {"*.red", "red", false},      {"*.*", "noext", true},     {"a?c", "abc", true},
      {"a?c", "ac", false},         {"deleteme", "DeleteMe", true}, {"x*y*z", "xaybz", true},
      {"x*y*z", "xaybza", false},   {"result*.*", "results", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(DosDevices, AnyFolderAnyExtension) {
  EXPECT_EQ(platform::dos_device("nul"), platform::DosDevice::Nul);
  EXPECT_EQ(platform::dos_device("sub\\NUL.TXT"), platform::DosDevice::Nul);
  EXPECT_EQ(platform::dos_device("Con"), platform::DosDevice::Con);
  EXPECT_EQ(platform::dos_device("null"), std::nullopt);
  EXPECT_EQ(platform::dos_device("console.txt"), std::nullopt);
  const std::vector<std::pair<std::string, std::optional<platform::DosDevice>>> more{
      {"a\\b/con", platform::DosDevice::Con}, {"nul .txt", platform::DosDevice::Nul},
      {"x/lpt3", platform::DosDevice::Lpt},    {"COM1.log", platform::DosDevice::Com},
      {"aux", platform::DosDevice::Aux},       {"prn.x", platform::DosDevice::Prn},
      {"COM0", std::nullopt},                  {"LPT", std::nullopt},
      {"lpt10", std::nullopt},                 {"nul\\x", std::nullopt},
      {"", std::nullopt},                      {"anul", std::nullopt},
  };
  for (const auto& [name, device] : more) EXPECT_EQ(platform::dos_device(name), device) << name;
}

TEST(CodePage437, GlyphsAndBack) {
  EXPECT_EQ(platform::cp437_glyph(0x84), "\xC3\xA4");
  EXPECT_EQ(platform::cp437_glyph(13), "\xE2\x99\xAA");
  EXPECT_EQ(platform::cp437_glyph(1), "\xE2\x98\xBA");
  EXPECT_EQ(platform::cp437_glyph('A'), "A");
  EXPECT_EQ(platform::utf8_to_cp437("K\xC3\xA4mpfer"), std::optional<std::string>("K\x84mpfer"));
  EXPECT_EQ(platform::utf8_to_cp437("\xE2\x82\xAC"), std::nullopt);  // the euro sign has no byte
  EXPECT_EQ(platform::utf8_to_cp437("\xC3"), std::nullopt);
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(platform::utf8_to_cp437(platform::cp437_to_utf8(one)), std::optional<std::string>(one)) << b;
  }
}

}  // namespace
