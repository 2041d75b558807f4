// The console operations on a fake screen that records cells: keys in, screen cells out.
#include "support/console.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cctype>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/failure_probe.h"
#include "common/fake_screen.h"
#include "platform/terminal.h"
#include "support/failure.h"

namespace support {
namespace {

using platform::Position;

constexpr int rows = platform::screen_rows;

using test::FakeScreen;

// Each test gets its own fake, which the console calls work on through a plain pointer. The checks
// then read cells, cursor and counters straight from the fake.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A handler left installed or running by an earlier test would change how a failure in this
    // one ends.
    reset_failure_state();
    // The fake has to be in place before console_start and clear_screen, as both already work on
    // the substituted screen.
    platform::substitute_screen(&fake);
    console_start();
    clear_screen();
  }
  // The fake is a member and dies with the fixture, so the console must let go of it first.
  void TearDown() override { platform::substitute_screen(nullptr); }

  // Moves the cursor to (row, column) of a clear screen by writing blanks.
  void go_to(int row, int column) {
    clear_screen();
    // Needs row - 1 line ends. Row 24 takes 23 of them and so does not scroll, which lets the
    // tests count scrolls from zero.
    for (int r = 1; r < row; ++r) end_line();
    // Writes column - 1 blanks: column 80 takes 79 of them, one short of filling the row, so the
    // cursor stays on it.
    if (column > 1) write_text(std::string(static_cast<std::size_t>(column - 1), ' '));
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(fake.cursor.row, row);
    ASSERT_EQ(fake.cursor.column, column);
  }

  FakeScreen fake;
};

TEST_F(ConsoleTest, ClearBlanksEveryRowAndHomesTheCursor) {
  write_text("xyz");
  clear_screen();
  for (int r = 1; r <= rows; ++r) EXPECT_EQ(fake.text(r), "") << r;
  EXPECT_EQ(fake.cursor.row, 1);
  EXPECT_EQ(fake.cursor.column, 1);
}

TEST_F(ConsoleTest, WriteTextPutsBytesAtTheCursorWithoutLineEnd) {
  write_text("   Quorvane");
  write_text(" v1.51");
  EXPECT_EQ(fake.text(1), "   Quorvane v1.51");
  // Eleven characters and then six make 17, so the cursor stands on column 18.
  EXPECT_EQ(fake.cursor.column, 18);
}

TEST_F(ConsoleTest, ControlCodesShowAsGlyphs) {
  // The explicit length of 7 counts one cell per byte. Carriage return and line feed move nothing,
  // so the cursor only goes from column 1 to 8.
  write_text(std::string("a\r\n\t\a\x01\x84", 7));
  EXPECT_EQ(fake.row(1).substr(0, 7), std::string("a\r\n\t\a\x01\x84", 7));
  EXPECT_EQ(fake.cursor.row, 1);
  EXPECT_EQ(fake.cursor.column, 8);
}

TEST_F(ConsoleTest, EachOperationFlushesOnce) {
  // Compared with a starting count, because the console calls in SetUp may have flushed already.
  const int before = fake.flushes;
  write_text("hello");
  EXPECT_EQ(fake.flushes, before + 1);
  end_line();
  EXPECT_EQ(fake.flushes, before + 2);
}

// One write_text call is one item. It stays on the row if column + length - 1 is at most 80: 78
// and 3 give 80 and fit, 79 and 3 give 81 and move to the next row. An item longer than the whole
// width could not fit there either, so it starts where the cursor stands and wraps.
struct ItemCase {
  int column;        // where the cursor stands
  int length;        // of the text written
  int start_row;     // where the text's first character lands
  int start_column;
};

// What a failing case shows for its parameter.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.length << " characters at column " << c.column; }

class ItemRule : public ConsoleTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemRule, TextThatDoesNotFitStartsOnTheNextRow) {
  const ItemCase& item = GetParam();
  go_to(5, item.column);
  write_text(std::string(static_cast<std::size_t>(item.length), 'x'));
  EXPECT_EQ(fake.cell(item.start_row, item.start_column), 'x');
  // The cell before the start must still be blank, or the text began earlier than expected. At
  // column 1 there is no such cell.
  if (item.start_column > 1) {
    EXPECT_EQ(fake.cell(item.start_row, item.start_column - 1), ' ');
  }
  // When the item moved down, row 5 holds just the blanks from go_to, and text() leaves trailing
  // blanks out.
  if (item.start_row == 6) {
    EXPECT_EQ(fake.text(5), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Console, ItemRule,
                         ::testing::Values(ItemCase{78, 3, 5, 78},    // ends in column 80: fits
                                           ItemCase{79, 3, 6, 1},     // one too many: next row
                                           ItemCase{80, 1, 5, 80},    // one character in the last cell
                                           ItemCase{28, 60, 6, 1},    // a 60-character directory behind its label
                                           ItemCase{1, 80, 5, 1},     // a whole row
                                           ItemCase{28, 81, 5, 28},   // longer than the width: starts here
                                           ItemCase{2, 80, 6, 1}));   // exactly the width, not at column 1

TEST_F(ConsoleTest, LongTextWrapsAtColumn80) {
  go_to(4, 28);
  // 90 characters exceed the width, so they start at column 28: 53 fill columns 28 to 80, and the
  // other 37 leave the cursor on column 38.
  write_text(std::string(60, 'a') + std::string(30, 'b'));
  EXPECT_EQ(fake.text(4), std::string(27, ' ') + std::string(53, 'a'));
  EXPECT_EQ(fake.text(5), std::string(7, 'a') + std::string(30, 'b'));
  EXPECT_EQ(fake.cursor.row, 5);
  EXPECT_EQ(fake.cursor.column, 38);
}

TEST_F(ConsoleTest, TextEndingInColumn80LeavesTheCursorOnTheNextRow) {
  go_to(3, 71);
  write_text("0123456789");
  // Above row 24 the cursor wraps as soon as column 80 is filled; on row 24 that step is held
  // back, as the scrolling cases show.
  EXPECT_EQ(fake.cursor.row, 4);
  EXPECT_EQ(fake.cursor.column, 1);
  end_line();
  EXPECT_EQ(fake.cursor.row, 5);  // an empty row 4 behind it
}

TEST_F(ConsoleTest, EmptyTextWritesNothing) {
  // Column 80 is the sensitive place: a single character here would already move the cursor to the
  // next row.
  go_to(5, 80);
  write_text("");
  EXPECT_EQ(fake.cursor.row, 5);
  EXPECT_EQ(fake.cursor.column, 80);
}

TEST_F(ConsoleTest, EndLineGoesToColumnOneOfTheNextRow) {
  write_text("abc");
  end_line();
  EXPECT_EQ(fake.cursor.row, 2);
  EXPECT_EQ(fake.cursor.column, 1);
}

// The window scrolls rows 1 to 24; row 25 is never written. A case starts with the cursor at
// `start` of a clear screen and writes its steps ("\n" is an end of line).
struct ScrollCase {
  // Serves as the failure message and, with other characters turned into underscores, as the test
  // name, so it must be unique among the cases.
  const char* what;
  Position start;
  std::vector<std::string> steps;
  int scrolls;
  std::vector<std::pair<int, std::string>> rows;  // row and its text
  // Left empty where a case does not check the cursor.
  std::optional<Position> cursor;
};

void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.what; }

std::vector<std::string> numbered_lines(int count) {
  std::vector<std::string> steps;
  for (int i = 1; i <= count; ++i) {
    steps.push_back("line " + std::to_string(i));
    steps.emplace_back("\n");
  }
  return steps;
}

// The whole row after ten digits are written from column 71, with the 70 blanks of go_to before
// them.
const std::string digits_at_71 = std::string(70, ' ') + "0123456789";

class Scrolling : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, RowsAndCursorAfterTheSteps) {
  const ScrollCase& c = GetParam();
  go_to(c.start.row, c.start.column);
  for (const std::string& step : c.steps) {
    if (step == "\n") {
      end_line();
    } else {
      write_text(step);
    }
  }
  // An absolute count, so it relies on SetUp and go_to not scrolling.
  EXPECT_EQ(fake.scrolls, c.scrolls);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(fake.text(row), text) << "row " << row;
  if (c.cursor) {
    EXPECT_EQ(fake.cursor.row, c.cursor->row);
    EXPECT_EQ(fake.cursor.column, c.cursor->column);
  }
}

// Filling column 80 of row 24 leaves the cursor there and owes a scroll, which the next output
// pays first. So "x" after the digits costs one scroll and pushes them to row 23, while an end of
// line costs two, the owed one and its own, and pushes them to row 22. An 80-character item then
// counts as starting in column 1 and fits; it fills the last cell again, but its own scroll stays
// owed and the count remains 1.
INSTANTIATE_TEST_SUITE_P(
    Console, Scrolling,
    ::testing::Values(
        ScrollCase{"the window scrolls from row 24 and row 25 stays blank", {1, 1}, numbered_lines(24), 1,
                   {{1, "line 2"}, {23, "line 24"}, {24, ""}, {25, ""}}, Position{24, 1}},
        ScrollCase{"wrapping past row 24 scrolls", {24, 10}, {std::string(80, 'a') + "bc"}, 1,
                   {{23, std::string(9, ' ') + std::string(71, 'a')}, {24, std::string(9, 'a') + "bc"}}, Position{24, 12}},
        ScrollCase{"filling the last cell holds the scroll back", {24, 71}, {"0123456789"}, 0, {{24, digits_at_71}},
                   Position{24, 80}},
        ScrollCase{"the held scroll comes before the next text", {24, 71}, {"0123456789", "x"}, 1,
                   {{23, digits_at_71}, {24, "x"}}, std::nullopt},
        ScrollCase{"a held scroll and an end of line leave one empty row", {24, 71}, {"0123456789", "\n"}, 2,
                   {{22, digits_at_71}, {23, ""}, {24, ""}}, Position{24, 1}},
        ScrollCase{"a full-width item after a held scroll fits", {24, 71}, {"0123456789", std::string(80, 'y')}, 1,
                   {{24, std::string(80, 'y')}}, std::nullopt}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores. The cast matters because isalnum
      // is undefined for negative char values.
      for (const char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(ConsoleTest, WriteNumberIsOneItemWithItsBlanks) {
  write_text("   [3] Coresize          :");
  // The label ends in column 26. The number goes out as " 800 ", five characters in columns 27 to
  // 31, which leaves the cursor on 32.
  write_number(800);
  EXPECT_EQ(fake.text(1), "   [3] Coresize          : 800");
  EXPECT_EQ(fake.cell(1, 31), ' ');
  EXPECT_EQ(fake.cursor.column, 32);
  go_to(2, 78);
  // The minus sign takes the place of the leading blank, so the item is "-58 ", four characters.
  // From column 78 it would need column 81 and moves to row 3; without its trailing blank it would
  // have fitted.
  write_number(-58);
  EXPECT_EQ(fake.text(3), "-58");
}

TEST_F(ConsoleTest, FortyColumnScreenWrapsAtColumn40) {
  FakeScreen narrow(40);
  platform::substitute_screen(&narrow);
  // Started again so that the console works with the 40-column screen. 45 characters are longer
  // than that width, so they start in place and wrap.
  console_start();
  clear_screen();
  write_text(std::string(45, 'n'));
  EXPECT_EQ(narrow.text(1), std::string(40, 'n'));
  EXPECT_EQ(narrow.text(2), "nnnnn");
  // The narrow screen is a local that dies at the end of this test, so the console must not be
  // left pointing at it.
  platform::substitute_screen(&fake);
}

// poll_key does not wait: with an empty queue it returns the empty text at once.
TEST_F(ConsoleTest, PollKeyGivesNothingWhenNoKeyWaits) { EXPECT_EQ(poll_key(), ""); }

TEST_F(ConsoleTest, PollKeyTakesOneKeyAtATime) {
  fake.type("33");
  EXPECT_EQ(poll_key(), "3");
  EXPECT_TRUE(fake.keys_left());
  EXPECT_EQ(poll_key(), "3");
  EXPECT_EQ(poll_key(), "");
}

TEST_F(ConsoleTest, PollKeyKeyTexts) {
  // Keys without a character give two bytes, a zero byte and a code, so those texts need an
  // explicit length. Typed UTF-8 arrives as one code page 437 byte: C3 A4 becomes 84.
  const std::pair<std::string, std::string> cases[] = {
      {"\r", "\r"},
      {"\x7f", "\b"},
      {"\x03", "\x03"},
      {"\t", "\t"},
      {"\x1b[A", std::string("\0H", 2)},
      {"\x1bOP", std::string("\0;", 2)},
      {"\x1b[24~", std::string("\0\x86", 2)},
      {"\x1bx", std::string("\0-", 2)},
      {"\xc3\xa4", "\x84"},
  };
  for (const auto& [bytes, key] : cases) {
    fake.type(bytes);
    EXPECT_EQ(poll_key(), key);
  }
  // With no byte behind it, Esc is a key of its own and not the start of a sequence.
  fake.type("\x1b");
  EXPECT_EQ(poll_key(), "\x1b");
}

TEST_F(ConsoleTest, ReadLineEchoesAndEndsTheLine) {
  write_text("   New rounds: ");
  fake.type("350\r");
  // Enter ends the line but is not part of the result.
  EXPECT_EQ(read_line(), "350");
  EXPECT_EQ(fake.text(1), "   New rounds: 350");
  EXPECT_EQ(fake.cursor.row, 2);
  EXPECT_EQ(fake.cursor.column, 1);
  EXPECT_FALSE(fake.cursor_shown);
}

TEST_F(ConsoleTest, ReadLineShowsTheCursorWhileItWaits) {
  write_text("abc");
  fake.type("x");  // and then no more keys: the fake throws while the line editor waits
  EXPECT_THROW(read_line(), std::runtime_error);
  EXPECT_TRUE(fake.cursor_shown);
  EXPECT_EQ(fake.shown_at.row, 1);
  // The prompt leaves the cursor on column 4 and the echoed "x" moves it to 5.
  EXPECT_EQ(fake.shown_at.column, 5);
}

TEST_F(ConsoleTest, ReadLineKeepsBlanksAndCommas) {
  fake.type("  a, b  \r");
  EXPECT_EQ(read_line(), "  a, b  ");
}

TEST_F(ConsoleTest, EnterAloneGivesTheEmptyLine) {
  fake.type("\r");
  EXPECT_EQ(read_line(), "");
}

struct EditCase {
  const char* name;
  // Esc needs a burst of its own: "\x1b" directly followed by "x" would be read as one key.
  std::vector<std::string> typing;  // bursts of bytes with time passing between them
  std::string line;
  std::string row;  // row 1 afterwards, after the prompt "> "
};

// What a failing case shows for its parameter.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class LineEditing : public ConsoleTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(LineEditing, Keys) {
  const EditCase& test = GetParam();
  write_text("> ");
  for (const auto& burst : test.typing) {
    fake.type(burst);
    // All bursts are queued before read_line runs; the pause keeps the bytes on either side of it
    // apart.
    fake.pause();
  }
  EXPECT_EQ(read_line(), test.line) << test.name;
  std::string expected = "> " + test.row;
  // text() drops trailing blanks, so the expectation must too: an empty line leaves ">" of the
  // prompt. The search always finds something, since the prompt has that character.
  expected.erase(expected.find_last_not_of(' ') + 1);
  EXPECT_EQ(fake.text(1), expected) << test.name;
}

// Left erases like backspace here, while other keys without a character are ignored. Erasing on an
// empty line does nothing and leaves the prompt alone.
INSTANTIATE_TEST_SUITE_P(Console, LineEditing,
                         ::testing::Values(EditCase{"backspace", {"abc\x7f\r"}, "ab", "ab"},
                                           EditCase{"ctrl-h", {"abc\b\r"}, "ab", "ab"},
                                           EditCase{"left", {"abc\x1b[D\r"}, "ab", "ab"},
                                           EditCase{"backspace on empty line", {"\x7f\x7f" "a\r"}, "a", "a"},
                                           EditCase{"esc erases all", {"games", "\x1b", "x\r"}, "x", "x"},
                                           EditCase{"esc on empty line", {"\x1b", "\r"}, "", ""},
                                           EditCase{"esc then retype", {"abc", "\x1b", "de\r"}, "de", "de"},
                                           EditCase{"other keys left out", {"a\x1b[A\x1b[3~\x1bOPb\r"}, "ab", "ab"},
                                           EditCase{"tab is a character", {"a\tb\r"}, "a\tb", "a\tb"},
                                           EditCase{"typed umlaut", {"K\xc3\xa4mpfer\r"}, "K\x84mpfer", "K\x84mpfer"},
                                           EditCase{"ctrl-c is a character", {"\x03\r"}, "\x03", "\x03"}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(ConsoleTest, TypingStopsAt255Characters) {
  // The last five characters are dropped without an echo, yet Enter still works. 255 is three rows
  // of 80 and 15 more, hence the check on row 4.
  fake.type(std::string(260, 'z') + "\r");
  const std::string line = read_line();
  EXPECT_EQ(line, std::string(255, 'z'));
  EXPECT_EQ(fake.text(1), std::string(80, 'z'));
  EXPECT_EQ(fake.text(4), std::string(15, 'z'));
}

TEST_F(ConsoleTest, BackspaceWorksAfterTheLimit) {
  // Dropped characters do not count for backspace: two of them cut 255 to 253, and "ab" fits
  // again. The literal is split because "\x7fab" would be read as one longer hex escape.
  fake.type(std::string(260, 'z') + "\x7f\x7f" "ab\r");
  EXPECT_EQ(read_line(), std::string(253, 'z') + "ab");
}

TEST_F(ConsoleTest, BackspaceGoesBackOverARowEnd) {
  go_to(19, 79);
  // The three letters land on (19,79), (19,80) and (20,1), so the two backspaces have to cross
  // back over the row end.
  fake.type("abc\x7f\x7f");
  fake.pause();
  fake.type("\r");
  EXPECT_EQ(read_line(), "a");
  EXPECT_EQ(fake.cell(19, 79), 'a');
  EXPECT_EQ(fake.cell(19, 80), ' ');
  EXPECT_EQ(fake.cell(20, 1), ' ');
  EXPECT_EQ(fake.cursor.row, 20);  // the line end after Enter
}

TEST_F(ConsoleTest, BackspaceStaysOnTheBlankedCell) {
  go_to(19, 30);
  fake.type("ab\x7f");
  // Without an Enter the fake throws while read_line waits, which leaves the cursor as the user
  // would see it: on column 31, where "b" was.
  EXPECT_THROW(read_line(), std::runtime_error);
  EXPECT_EQ(fake.shown_at.row, 19);
  EXPECT_EQ(fake.shown_at.column, 31);
}

TEST_F(ConsoleTest, EchoScrollsAtRow24) {
  go_to(24, 75);
  fake.type("0123456789\r");
  EXPECT_EQ(read_line(), "0123456789");
  // Six digits fill columns 75 to 80 and the seventh scrolls. Enter scrolls once more, so the
  // first part ends on row 22 and the rest on row 23.
  EXPECT_EQ(fake.text(22), std::string(74, ' ') + "012345");
  EXPECT_EQ(fake.text(23), "6789");
  EXPECT_EQ(fake.cursor.row, 24);
}

TEST_F(ConsoleTest, BackspaceUndoesAHeldScroll) {
  go_to(24, 79);
  // "b" fills the last cell and holds a scroll; erasing it must drop that scroll too, or "c" would
  // land on a new row.
  fake.type("ab\x7f" "c\r");
  EXPECT_EQ(read_line(), "ac");
  EXPECT_EQ(fake.scrolls, 2);  // only the held scroll and the line end after Enter
  EXPECT_EQ(fake.text(22), std::string(78, ' ') + "ac");
  EXPECT_EQ(fake.text(23), "");
}

TEST_F(ConsoleTest, HandOverShowsTheCursorAtTheSystemsPosition) {
  write_text("Run");
  console_hand_over();
  EXPECT_TRUE(fake.handed_over);
  EXPECT_EQ(fake.shown_at.row, 1);
  EXPECT_EQ(fake.shown_at.column, 4);
  console_take_back();
  EXPECT_FALSE(fake.handed_over);
  // Output goes on where it stood before the hand over, right behind "Run".
  write_text("!");
  EXPECT_EQ(fake.text(1), "Run!");
}

TEST_F(ConsoleTest, RestoreGivesTheTerminalBackOnce) {
  write_text("bye");
  console_restore();
  // The second call must do nothing, so that several ways out of the program can each restore.
  console_restore();
  EXPECT_EQ(fake.restores, 1);
  EXPECT_EQ(fake.shown_at.column, 4);
}

using ConsoleDeathTest = ConsoleTest;

TEST_F(ConsoleDeathTest, InterruptEndsAtTheNextWrite) {
  // The threadsafe style runs the test again from its start in a fresh child process, so SetUp has
  // prepared the fake there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fake.interrupt = true;
        fake.type("keys");
        end_line();  // does not look for it
        if (fake.discards != 0) std::abort();
        write_text("never");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleDeathTest, InterruptEndsAPollAndDiscardsTheKeys) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A key is waiting, but the interrupt wins. If poll_key returned, abort would end the child by a
  // signal and the check for exit code 0 would fail.
  EXPECT_EXIT(
      {
        fake.interrupt = true;
        fake.type("3");
        poll_key();
        std::abort();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleDeathTest, InterruptEndsAWaitingReadLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // No key is queued, which would normally make the fake throw; the interrupt has to end the
  // program before that.
  EXPECT_EXIT(
      {
        fake.interrupt = true;
        read_line();
        std::abort();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleTest, AnUnwritableNumberWritesNothing) {
  write_text("a");
  // The number is turned down before any cell is written, so row 1 still holds only "a".
  EXPECT_EQ(test::failure_of([] { write_number(std::numeric_limits<float>::infinity()); }), 6);
  EXPECT_EQ(fake.text(1), "a");
}

// A failure while the handler runs is never handled: the fatal report stands on the next row,
// with the code and the place it came from, and the program ends.
TEST_F(ConsoleDeathTest, FailureInsideAHandlerGivesTheFatalReportOnANewRow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fake.dump_on_restore = true;
        write_text("Benchmarking...");
        on_failure(Handler::General);
        try {
          raise_failure(53);
        } catch (const Failure&) {
          // resume_at was not called, so the handler entered by 53 is still running and this
          // failure is fatal. The report names 75, not 53.
          raise_failure(75);
        }
      },
      ::testing::ExitedWithCode(0), "1\\|Benchmarking\\.\\.\\.\n2\\|Error 75 at pgm-ctr: [1-9][0-9]*\n");
}

// A code of 241 or more skips every handler, before its place is even recorded.
TEST_F(ConsoleDeathTest, HighCodesGoStraightToTheFatalReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The report has no "at pgm-ctr" part, and it stands on row 2 although nothing was written on
  // row 1.
  EXPECT_EXIT(
      {
        fake.dump_on_restore = true;
        on_failure(Handler::General);
        raise_failure(244);
      },
      ::testing::ExitedWithCode(0), "2\\|Error 244\n");
}

}  // namespace
}  // namespace support
