/*
 * Drives the numbered file calls of support against real files in a scratch folder and checks both
 * the bytes on disk and the numeric code of a failing call. A typical test writes raw bytes with
 * write_file, opens them under a small file number, reads or writes through the support calls,
 * closes, and then looks at the folder. failure_of runs a lambda and gives its failure code, 0
 * meaning that it went through. Open file numbers and the failure state outlive a single call, so
 * the fixture clears them between tests. Tests whose bodies end the process run as death tests.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure_probe.h"
#include "common/files.h"
#include "common/scratch_folder.h"
#include "support/failure.h"
#include "support/text.h"

namespace {

namespace fs = std::filesystem;
using support::FileMode;
using test::failure_of;
using test::read_file;
using test::write_file;

// Each test works in a folder of its own, as the system works in the current folder.
class Files : public test::InScratchFolder {
 protected:
  // The reset comes after the base set-up, so a test body starts with a failure state that nothing
  // in the set-up has touched.
  void SetUp() override {
    InScratchFolder::SetUp();
    support::reset_failure_state();
  }
  // The order matters: files are closed while the scratch folder is still in place, failure_of
  // keeps a failing close from skipping the remaining steps, and the reset then drops whatever
  // that close recorded.
  void TearDown() override {
    test::failure_of([] { support::file_close_all(); });
    support::reset_failure_state();
    InScratchFolder::TearDown();
  }

  // Reads a file whole as lines, until the end test says so.
  static std::vector<std::string> lines_of(const std::string& bytes) {
    // File number 1 must be free on entry and is free again on return, which lets a test call this
    // once per case. A failing read skips the close and leaves the number open.
    write_file("in.txt", bytes);
    support::file_open(1, "in.txt", FileMode::Input);
    std::vector<std::string> lines;
    while (!support::file_at_end(1)) lines.push_back(support::file_read_line(1));
    support::file_close(1);
    return lines;
  }
};

using Lines = std::vector<std::string>;

// A CR ends a line and takes one LF directly after it along; an LF on its own is ordinary text. In
// "a\r\n\nb\r\n" the first LF belongs to the CR, so the second one opens the next line, "\nb".
// Byte 26 ends the text wherever it stands, and a last line without an end still counts.
TEST_F(Files, LineEnds) {
  // Literals are split after \x1A because a hex escape swallows every hex digit that follows:
  // \x1Ac would be read as one escape instead of byte 26 and a letter.
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"abc\r\n", {"abc"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a\nb\n"}},
      {"a\r\n\nb\r\n", {"a", "\nb"}},
      {"last", {"last"}},
      {"a\r\n\x1A", {"a"}},
      {"a\r\nb\x1A" "c\r\n", {"a", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"a\rb", {"a", "b"}},
      {"", {}},
      {"\x1A" "abc", {}},
  };
  for (const auto& c : cases) {
    Lines got;
    EXPECT_EQ(failure_of([&] { got = lines_of(c.bytes); }), 0);
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.bytes);
  }
}

// A read at the end fails with 62 and moves nothing, so the end test stays true and the field and
// number reads after it meet the same 62.
TEST_F(Files, ReadingPastTheEndFailsAndStaysThere) {
  write_file("in.txt", "abc\r\n");
  support::file_open(1, "in.txt", FileMode::Input);
  EXPECT_EQ(support::file_read_line(1), "abc");
  EXPECT_TRUE(support::file_at_end(1));
  EXPECT_EQ(failure_of([] { support::file_read_line(1); }), 62);
  EXPECT_TRUE(support::file_at_end(1));
  EXPECT_EQ(failure_of([] { support::file_read_field(1); }), 62);
  EXPECT_EQ(failure_of([] { support::file_read_number(1); }), 62);
}

TEST_F(Files, TheRestOfAFileByteForByte) {
  // Past the block a read fills, after a line already read, up to a byte 26.
  const std::string long_row = std::string(300, 'r') + "\tx\n";
  // Each long row is 303 bytes, so two of them leave 606 bytes to fetch, with tabs and lone LFs
  // that must come through unchanged.
  const struct {
    std::string bytes;
    std::string rest;
  } cases[] = {
      {"first\r\na\tb\nc\n", "a\tb\nc\n"},
      {"first\r\n" + long_row + long_row, long_row + long_row},
      {"first\r\nkept\x1A" "dropped", "kept"},
      {"first\r\n", ""},
  };
  for (const auto& c : cases) {
    write_file("in.txt", c.bytes);
    support::file_open(1, "in.txt", FileMode::Input);
    // Reading one line first puts the position just behind its CR LF, and file_read_rest has to
    // carry on from there, not from the start of the file.
    EXPECT_EQ(support::file_read_line(1), "first");
    EXPECT_EQ(support::file_read_rest(1), c.rest) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(support::file_at_end(1));
    support::file_close(1);
  }
  // Number 2 is open but for output, which gives 54; number 3 was not opened at all, which gives
  // 52.
  support::file_open(2, "out.txt", FileMode::Output);
  EXPECT_EQ(failure_of([] { support::file_read_rest(2); }), 54);
  EXPECT_EQ(failure_of([] { support::file_read_rest(3); }), 52);
}

// Quotes protect the comma in "a,b", and the blanks around the quoted field vanish. An unquoted
// field loses its leading blanks but keeps trailing ones, as in "abc  ". An empty line is an empty
// field, a tab and a lone LF inside a field are dropped ("x\ty\nz" gives "xyz"), and a quote left
// open runs to the end of the file.
TEST_F(Files, TextFields) {
  write_file("in.txt", " \"a,b\" , c\r\nabc  ,def\r\n\r\nx\ty\nz\r\n\"open");
  support::file_open(1, "in.txt", FileMode::Input);
  const Lines expected = {"a,b", "c", "abc  ", "def", "", "xyz", "open"};
  for (const auto& field : expected) EXPECT_EQ(support::file_read_field(1), field);
  EXPECT_TRUE(support::file_at_end(1));
}

// A blank also separates numbers, so "12 34" gives two values, yet the blank before a line end
// adds none: after " 800 " comes 12. An empty line, the "x" after 8000 and the quoted 5 each read
// as 0 without failing.
TEST_F(Files, NumberFields) {
  write_file("in.txt", " 800 \r\n12 34\r\n\r\n 8000 x\r\n-2.5,7\r\n\"5\r\n");
  support::file_open(1, "in.txt", FileMode::Input);
  const std::vector<support::Num> expected = {800, 12, 34, 0, 8000, 0, -2.5f, 7, 0};
  for (const auto value : expected) EXPECT_EQ(support::file_read_number(1), value);
  EXPECT_TRUE(support::file_at_end(1));
}

// 1E+39 lies above the largest single, about 3.4E+38, hence 6. The failing field is used up all
// the same, so the next read gives 200 and does not meet the bad number again.
TEST_F(Files, NumberTooLargeForSingleFails) {
  write_file("in.txt", " 1E+39 \r\n 200 \r\n");
  support::file_open(1, "in.txt", FileMode::Input);
  EXPECT_EQ(failure_of([] { support::file_read_number(1); }), 6);
  EXPECT_EQ(support::file_read_number(1), 200);
}

// The limit is inclusive: exactly max_text_length characters pass, and the second line, one "y"
// longer, fails with 15.
TEST_F(Files, LongestText) {
  const std::string longest(support::max_text_length, 'x');
  write_file("in.txt", longest + "\r\n" + longest + "y\r\n");
  support::file_open(1, "in.txt", FileMode::Input);
  EXPECT_EQ(support::file_read_line(1), longest);
  EXPECT_EQ(failure_of([] { support::file_read_line(1); }), 15);
  support::file_close(1);
  // Opening the file again puts the position back at its start, so the field read is measured on
  // the same two lengths.
  support::file_open(1, "in.txt", FileMode::Input);
  EXPECT_EQ(support::file_read_field(1), longest);
  EXPECT_EQ(failure_of([] { support::file_read_field(1); }), 15);
}

TEST_F(Files, WritingItemsAndLines) {
  support::file_open(2, "out.txt", FileMode::Output);
  support::file_write_text(2, "[Test]");
  support::file_end_line(2);
  // A number carries its own spacing: a blank in the sign's place and one behind it, so 800
  // becomes " 800 ". Text goes out without either.
  support::file_write_number(2, 800);
  support::file_end_line(2);
  support::file_write_number(2, 2.5f);
  support::file_end_line(2);
  support::file_write_line(2, "@echo off");
  support::file_write_line(2, "");
  const std::string written = "[Test]\r\n 800 \r\n 2.5 \r\n@echo off\r\n\r\n";
  EXPECT_EQ(read_file("out.txt"), written);  // nothing is held back
  support::file_close(2);
  EXPECT_EQ(read_file("out.txt"), written);
}

// The old content is 26 bytes and the new one 3, so a file merely overwritten from its start would
// show the old tail. The check that "out.txt" is absent tells the names apart only on a
// case-sensitive file system.
TEST_F(Files, OutputCutsAnExistingFile) {
  write_file("OUT.TXT", "old content that is longer");
  support::file_open(1, "out.txt", FileMode::Output);
  support::file_write_text(1, "new");
  support::file_close(1);
  EXPECT_EQ(read_file("OUT.TXT"), "new");
  EXPECT_FALSE(fs::exists("out.txt"));  // matched case-insensitively, not a second file
}

// Nothing in the folder matches Report.TXT, so the name is lowered when the file is made; an
// existing match would keep its own spelling.
TEST_F(Files, NewFilesGetLowerCaseNames) {
  support::file_open(1, "Report.TXT", FileMode::Output);
  support::file_close(1);
  EXPECT_TRUE(fs::exists("report.txt"));
}

// A byte 26 at the very end is overwritten by the appended text, so "abc\x1A" becomes "abcnew". In
// the last case the mark is followed by 300 bytes, and nothing is cut there: the text goes behind
// them.
TEST_F(Files, Append) {
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "new"},
      {"abc\r\n", "abc\r\nnew"},
      {"abc\x1A", "abcnew"},
      {std::string("a\x1A") + std::string(300, 'x'), std::string("a\x1A") + std::string(300, 'x') + "new"},
  };
  for (const auto& c : cases) {
    fs::remove("log.txt");
    // An empty "before" means that log.txt does not exist at all, so this case shows that
    // appending creates a missing file.
    if (!c.before.empty()) write_file("log.txt", c.before);
    support::file_open(1, "log.txt", FileMode::Append);
    support::file_write_text(1, "new");
    support::file_close(1);
    EXPECT_EQ(read_file("log.txt"), c.after) << testing::PrintToString(c.before);
  }
}

TEST_F(Files, OpenFailures) {
  write_file("in.txt", "x");
  // A failed open must not occupy its number: the same number 1 opens without trouble two lines
  // on, as soon as the file exists.
  EXPECT_EQ(failure_of([] { support::file_open(1, "missing.txt", FileMode::Input); }), 53);
  write_file("missing.txt", "now here\r\n");
  EXPECT_EQ(failure_of([] { support::file_open(1, "missing.txt", FileMode::Input); }), 0);
  // Number 1 is still held by the open above, so this fails with 55 although in.txt exists. The
  // opens below use number 2, which stays free because each of them fails.
  EXPECT_EQ(failure_of([] { support::file_open(1, "in.txt", FileMode::Input); }), 55);
  EXPECT_EQ(failure_of([] { support::file_open(2, "", FileMode::Input); }), 64);
  EXPECT_EQ(failure_of([] { support::file_open(2, "*.txt", FileMode::Output); }), 64);
  EXPECT_EQ(failure_of([] { support::file_open(2, "nodir\\x.txt", FileMode::Output); }), 76);
  EXPECT_EQ(failure_of([] { support::file_open(2, "c:\\x.txt", FileMode::Output); }), 76);
  EXPECT_EQ(failure_of([] { support::file_open(2, "NUL", FileMode::Append); }), 54);
}

// Another program's output read byte for byte: only an LF ends a line, and only the end of the
// file ends the text, so no byte of a name can end, split or cut it.
TEST_F(Files, RawLinesEndOnlyAtLineFeeds) {
  struct Case {
    std::string bytes;
    std::vector<std::pair<std::string, bool>> lines;  // text, ended
  };
  // Just one CR is dropped, and only directly before an LF: "a\r\r\n" gives "a\r", while "cut\r"
  // keeps its CR because no LF follows. A text that stops without an LF is marked as not ended.
  const std::vector<Case> cases{
      {"a\r\nb\r\n", {{"a", true}, {"b", true}}},
      {"a\nb\n", {{"a", true}, {"b", true}}},
      {"a\x1a b\r\n\x1a\r\n", {{"a\x1a b", true}, {"\x1a", true}}},
      {"a\rb\r\n", {{"a\rb", true}}},
      {"a\r\r\n", {{"a\r", true}}},
      {"\r\n\n", {{"", true}, {"", true}}},
      {"whole\r\ncut", {{"whole", true}, {"cut", false}}},
      {"cut\r", {{"cut\r", false}}},
  };
  for (const Case& c : cases) {
    write_file("raw.txt", c.bytes);
    support::file_open(1, "raw.txt", FileMode::Input);
    std::vector<std::pair<std::string, bool>> got;
    // The raw end test is needed here: file_at_end takes byte 26 for the end and would stop the
    // loop inside the third case.
    while (!support::file_at_raw_end(1)) {
      const support::RawLine line = support::file_read_raw_line(1);
      got.emplace_back(line.text, line.ended);
    }
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(failure_of([] { support::file_read_raw_line(1); }), 62);
    support::file_close(1);
  }
}

// A pipe would block the open until somebody opened its other end; a device or a folder is no
// file to read lines from or to write a report to. Every way of opening refuses them at once.
TEST_F(Files, PipesDevicesAndFoldersAreRefusedAtOnce) {
  // Without the pipe the later checks would meet a missing name instead, so the test stops here if
  // it can't be made.
  ASSERT_EQ(::mkfifo("pipe.txt", 0666), 0);
  fs::create_directory("folder.txt");
  // Opened for input or appending, a link to a device has to be refused like the device itself.
  fs::create_symlink("/dev/zero", "device.txt");
  for (const char* name : {"pipe.txt", "folder.txt", "device.txt"}) {
    for (const FileMode mode : {FileMode::Input, FileMode::Output, FileMode::Append}) {
      // Output makes a file afresh where a link stood (see the links below).
      if (mode == FileMode::Output && std::string(name) == "device.txt") continue;
      // Number 1 can be used throughout because a refused open leaves it free.
      EXPECT_EQ(failure_of([&] { support::file_open(1, name, mode); }), 75) << name << static_cast<int>(mode);
    }
    // Unlike Output, file_open_replacing refuses the link to the device as well, so no name is
    // skipped here.
    EXPECT_EQ(failure_of([&] { support::file_open_replacing(1, name); }), 75) << name;
  }
  // A refusal must not remove or replace what it found: the pipe and the link are still there
  // afterwards.
  EXPECT_TRUE(fs::is_fifo("pipe.txt"));
  EXPECT_TRUE(fs::is_symlink("device.txt"));
}

// Output is the folder's own file: a link under the name, to a file elsewhere or to nothing,
// is removed and the file made afresh; appending never goes through a link. Nothing outside the
// folder is written or created.
TEST_F(Files, WritingNeverGoesThroughALink) {
  fs::create_directory("outside");
  write_file("outside/target.txt", "theirs\r\n");
  // A link's target is resolved from the folder the link lies in, so both targets point into
  // "outside".
  fs::create_symlink("outside/target.txt", "live.tmp");
  fs::create_symlink("outside/missing.txt", "dangling.tmp");
  for (const char* name : {"live.tmp", "dangling.tmp"}) {
    support::file_open(1, name, FileMode::Output);
    support::file_write_text(1, "ours");
    support::file_close(1);
    EXPECT_FALSE(fs::is_symlink(name)) << name;
    EXPECT_EQ(read_file(name), "ours") << name;
  }
  // A link to a read-only file elsewhere is a link all the same.
  write_file("outside/read-only.txt", "theirs\r\n");
  // The read-only bits belong to the target, not to the link. If Output judged by them, this open
  // would fail with 75 as it does for a plain read-only file.
  fs::permissions("outside/read-only.txt", fs::perms::owner_read);
  fs::create_symlink("outside/read-only.txt", "report.txt");
  support::file_open(1, "report.txt", FileMode::Output);
  support::file_close(1);
  EXPECT_FALSE(fs::is_symlink("report.txt"));
  fs::create_symlink("outside/target.txt", "append.tmp");
  // Appending has to keep old content, so the link is not replaced by a fresh file as under
  // Output; the open fails with 75.
  EXPECT_EQ(failure_of([] { support::file_open(1, "append.tmp", FileMode::Append); }), 75);
  EXPECT_EQ(read_file("outside/target.txt"), "theirs\r\n");
  EXPECT_FALSE(fs::exists("outside/missing.txt"));
}

// A NUL byte would end the name on its way to Linux: a bad name, never a file cut at it.
TEST_F(Files, NamesHoldingANulByteAreBadNames) {
  // The length 11 is needed: built from the literal alone, the string would stop at the NUL and
  // hold just "rep".
  const std::string name("rep\0ort.txt", 11);
  for (const FileMode mode : {FileMode::Output, FileMode::Append, FileMode::Input}) {
    EXPECT_EQ(failure_of([&] { support::file_open(1, name, mode); }), 64);
  }
  write_file("rep", "mine");
  EXPECT_EQ(failure_of([&] { support::rename_file("rep", name); }), 64);
  // Deleting gives 53 where opening and renaming give 64. The file "rep", which a name cut at the
  // NUL would hit, must survive.
  EXPECT_EQ(failure_of([&] { support::delete_file(name); }), 53);
  EXPECT_EQ(read_file("rep"), "mine");
  // One entry in the folder means that "rep" is alone: no failed call left a file under a
  // shortened name.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// An open file used against its mode gives 54, a number that is not open gives 52, and that holds
// for the end test too.
TEST_F(Files, WrongDirection) {
  write_file("in.txt", "x\r\n");
  support::file_open(1, "in.txt", FileMode::Input);
  support::file_open(2, "out.txt", FileMode::Output);
  EXPECT_EQ(failure_of([] { support::file_write_text(1, "x"); }), 54);
  EXPECT_EQ(failure_of([] { support::file_end_line(1); }), 54);
  EXPECT_EQ(failure_of([] { support::file_read_line(2); }), 54);
  EXPECT_EQ(failure_of([] { support::file_at_end(2); }), 54);
  EXPECT_EQ(failure_of([] { support::file_read_line(3); }), 52);
  EXPECT_EQ(failure_of([] { support::file_write_text(3, "x"); }), 52);
  support::file_close(3);  // not open: nothing happens
}

// Linux lets root write to a read-only file, and deleting depends on the folder's rights rather
// than the file's. The 75 therefore has to come from looking at the file's own mode bits.
TEST_F(Files, ReadOnlyHoldsForRootToo) {
  write_file("ro.txt", "keep\r\n");
  fs::permissions("ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(failure_of([] { support::file_open(1, "ro.txt", FileMode::Output); }), 75);
  EXPECT_EQ(failure_of([] { support::file_open(1, "ro.txt", FileMode::Append); }), 75);
  EXPECT_EQ(failure_of([] { support::delete_file("ro.txt"); }), 75);
  EXPECT_EQ(read_file("ro.txt"), "keep\r\n");
  EXPECT_EQ(failure_of([] { support::file_open(1, "ro.txt", FileMode::Input); }), 0);
}

// Both spellings name a device that swallows output, in any case, and no file "nul" appears. The
// device counts as open for output, so the end test on it gives 54, and opening it for input fails
// with 54 as well.
TEST_F(Files, NamedDevices) {
  support::file_open(1, "NULL:", FileMode::Output);
  support::file_write_text(1, "gone");
  EXPECT_EQ(failure_of([] { support::file_at_end(1); }), 54);
  support::file_close(1);
  support::file_open(1, "nul", FileMode::Output);
  support::file_write_text(1, "gone too");
  support::file_close(1);
  EXPECT_FALSE(fs::exists("nul"));
  EXPECT_EQ(failure_of([] { support::file_open(1, "NULL:", FileMode::Input); }), 54);
}

using FilesDeathTest = Files;

// Printers and serial ports are not there: a failure no handler may take.
TEST_F(FilesDeathTest, PrinterAndSerialPortsAreFatal) {
  // A failure that could be handled would be caught by failure_of and the body would return, which
  // fails a death test. Exit code 0 therefore shows that the process ended inside the call. The
  // empty pattern accepts whatever is printed.
  EXPECT_EXIT(failure_of([] { support::file_open(2, "COM1:", FileMode::Output); }),
              ::testing::ExitedWithCode(0), "");
  // The body both opens and writes, so the process may end at either step.
  EXPECT_EXIT(failure_of([] {
                support::file_open(1, "LPT1:", FileMode::Output);
                support::file_write_text(1, "x");
              }),
              ::testing::ExitedWithCode(0), "");
}

TEST_F(Files, DeleteWithWildcards) {
  fs::create_directory("sub");
  write_file("sub/a.tmp", "");
  write_file("sub/b.tmp", "");
  write_file("sub/keep.red", "");
  // A pattern does not match a name that starts with a dot: this file outlives "*.tmp", and the
  // repeated pattern fails with 53 although the file is there.
  write_file("sub/.hidden.tmp", "");
  support::delete_file("sub\\*.tmp");
  EXPECT_FALSE(fs::exists("sub/a.tmp"));
  EXPECT_FALSE(fs::exists("sub/b.tmp"));
  EXPECT_TRUE(fs::exists("sub/keep.red"));
  EXPECT_TRUE(fs::exists("sub/.hidden.tmp"));
  EXPECT_EQ(failure_of([] { support::delete_file("sub\\*.tmp"); }), 53);
  // A name ending in a backslash stands for the files in that folder, found here despite the upper
  // case. The repeat finds nothing left to match and fails with 53.
  support::delete_file("SUB\\");
  EXPECT_FALSE(fs::exists("sub/keep.red"));
  EXPECT_EQ(failure_of([] { support::delete_file("sub\\"); }), 53);
  EXPECT_EQ(failure_of([] { support::delete_file("missing.txt"); }), 53);
  EXPECT_EQ(failure_of([] { support::delete_file("nodir\\x.txt"); }), 76);
  EXPECT_EQ(failure_of([] { support::delete_file(""); }), 5);
}

TEST_F(Files, RenameNeverReplaces) {
  write_file("result1.tmp", "new");
  write_file("results.tmp", "old");
  // The rename of POSIX silently replaces an existing target, so the 58 has to be secured
  // separately, and both files must keep their content.
  EXPECT_EQ(failure_of([] { support::rename_file("result1.tmp", "results.tmp"); }), 58);
  EXPECT_EQ(read_file("results.tmp"), "old");
  EXPECT_EQ(read_file("result1.tmp"), "new");
  fs::remove("results.tmp");
  support::rename_file("result1.tmp", "results.tmp");
  EXPECT_EQ(read_file("results.tmp"), "new");
  EXPECT_EQ(failure_of([] { support::rename_file("missing.tmp", "x.tmp"); }), 53);
  EXPECT_EQ(failure_of([] { support::rename_file("results.tmp", "nodir\\x.tmp"); }), 76);
  EXPECT_EQ(failure_of([] { support::rename_file("results.tmp", "*.tmp"); }), 64);
  // A name of 128 characters counts as a bad name, like a pattern, and gives 64.
  EXPECT_EQ(failure_of([] { support::rename_file("results.tmp", std::string(128, 'x')); }), 64);
}

TEST_F(Files, CloseAllClosesEverything) {
  support::file_open(1, "a.txt", FileMode::Output);
  support::file_open(2, "b.txt", FileMode::Output);
  support::file_close_all();
  // The 52 shows that number 1 is no longer open, and the open that follows shows that it can be
  // used again.
  EXPECT_EQ(failure_of([] { support::file_write_text(1, "x"); }), 52);
  EXPECT_EQ(failure_of([] { support::file_open(1, "a.txt", FileMode::Input); }), 0);
  support::file_close_all();
  // This second call finds nothing open and must pass without a failure.
  support::file_close_all();
}

}  // namespace

namespace {

using FileWritesDeathTest = Files;

// A disk that fills up: the write that does not fit fails with 61 and counts as not made, so
// the file keeps exactly the writes before it, whole, and nothing of the one that failed.
TEST_F(FileWritesDeathTest, AWriteThatDoesNotFitFailsAndLeavesTheWholeWritesBeforeIt) {
  // The body runs in a child process, so the size limit and the ignored signal do not reach the
  // other tests. SIGXFSZ has to be ignored because it would otherwise kill the child before the
  // write could report an error.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 25;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        support::on_failure(support::Handler::General);
        int code = 0;
        try {
          support::file_open(1, "out.txt", FileMode::Output);
          // Each round adds 10 bytes of text and 2 of line end. Two rounds make 24 of the 25 bytes
          // allowed, so the third text fails with a single byte of room left, which a partial
          // write could fill.
          for (int i = 0; i < 10; ++i) {
            support::file_write_text(1, "line 12345");
            support::file_end_line(1);
          }
        } catch (const support::Failure& failure) {
          code = failure.code;
        }
        support::reset_failure_state();
        support::on_failure(support::Handler::General);
        try {
          // Closing after the failed write must not fail a second time; if it did, the child would
          // leave with 1 instead of 61.
          support::file_close(1);
        } catch (const support::Failure&) {
          std::_Exit(1);
        }
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(61), "out.txt: File too large");
  // Exactly 24 bytes remain: the one byte of the third text that would have fitted is not in the
  // file.
  EXPECT_EQ(read_file("out.txt"), "line 12345\r\nline 12345\r\n");
}

}  // namespace
