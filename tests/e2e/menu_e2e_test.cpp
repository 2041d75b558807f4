// The menu spine on a real terminal: quorvane runs in a pseudo-terminal of 80 by 25; keys go in
// and the screen's cells come out.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/settings_ini.h"
#include "pty_screen.h"

namespace e2e {
namespace {

using test::read_file;

// The menu at a start without a settings file, screen row n at index n - 1. Rows 18 to 25 stay
// blank; the prompts come up on row 19. Trailing blanks are left off, so a comparison with
// row_text needs padded().
const std::string default_rows[25] = {
    "",
    "   Quorvane v1.51",
    "",
    "   [1] Warrior directory : warriors",
    "   [2] Bench directory   : bench",
    "   [3] Coresize          : 800",
    "   [4] Rounds            : 200",
    "   [5] Battle sequence   : Fixed",
    "   [6] Battle self       : Disabled",
    "   [7] Simulator         : PMARS",
    "   [8] Report filename   : benchrep.txt",
    "",
    "   [R] Run benchmark",
    "   [C] Continue a benchmark",
    "   [V] View report file",
    "   [S] View sorted report file",
    "   [X] Exit",
    "", "", "", "", "", "", "", "",
};

// row_text returns the full width, with blanks for cells nothing was written to, so the expected
// text must be filled up too. The width counts bytes, which equal columns only for ASCII; a longer
// text is cut.
std::string padded(std::string text, std::size_t width = 80) {
  text.resize(width, ' ');
  return text;
}

// A settings file as the program writes it, with the given values.
using Ini = test::SettingsIni;

// Holds one program run and the directory it works in. write_ini has to come before start(), or
// the program begins with its defaults. A second start() in the same test runs in the same
// directory and so finds the test.ini that the first run saved.
class Menu : public ::testing::Test {
 protected:
  // The menu is drawn top to bottom and row 17 is its last, so once Exit shows, the rows above can
  // be read without waiting. A failed ASSERT leaves only start(), not the calling test. Any
  // directory in options is replaced by the fixture's own.
  void start(PtyOptions options = {}) {
    options.directory = dir.path();
    app = std::make_unique<PtyScreen>(std::vector<std::string>{QUORVANE_BINARY}, options);
    ASSERT_TRUE(app->wait_for_row(17, "   [X] Exit")) << app->screen_text();
  }

  void write_ini(const Ini& ini) { test::write_settings_ini(dir.path(), ini); }

  // Types bytes and waits until row shows exactly text.
  void expect_row_after(std::string_view bytes, int row, std::string_view text) {
    // The wait looks at the screen as it is first, so a row that had the text before the typing
    // passes at once. To prove that a key changes nothing, a later key must make a visible change,
    // and the row is looked at after that.
    app->type(bytes);
    EXPECT_TRUE(app->wait_for_row(row, text)) << "row " << row << " wanted [" << text << "]\n" << app->screen_text();
  }

  void expect_prompt(std::string_view key, std::string_view prompt) {
    expect_row_after(key, 19, prompt);
    EXPECT_TRUE(app->wait_until([&] { return app->cursor_visible(); })) << "cursor not shown at the prompt";
    EXPECT_EQ(app->cursor().row, 19);
    // The row comparison ignores trailing blanks, so it is the cursor that proves the blank at the
    // prompt's end. "   New rounds: " has 15 characters, so the cursor must stand in column 16.
    EXPECT_EQ(app->cursor().column, static_cast<int>(prompt.size()) + 1);
  }

  // The program has ended with the status (1 after a failure) and given the terminal back as
  // it found it.
  void expect_clean_end(int wanted_status = 0) {
    // wait_exit also takes in the last output, so the checks below and those in the test see the
    // final screen. The terminal's mode can still be read because PtyScreen keeps the slave side
    // open.
    const auto status = app->wait_exit();
    ASSERT_TRUE(status.has_value()) << "still running\n" << app->screen_text();
    EXPECT_EQ(*status, wanted_status);
    EXPECT_EQ(app->mode_differences(), "");
    EXPECT_TRUE(app->cursor_visible());
  }

  // The check writes characters of its own to the emulated screen, so call it after the test's
  // other looks at rows and cursor.
  void expect_screen_given_back() { EXPECT_EQ(app->screen_given_back(), ""); }

  // Declared before app and therefore destroyed after it: the program has been stopped by the time
  // dir's destructor runs.
  TempDir dir;
  std::unique_ptr<PtyScreen> app;
};

// row_text cannot tell a written blank from a cell never touched, so the test asks written() as
// well where the difference counts.
TEST_F(Menu, DefaultMenuCellByCell) {
  start();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(app->row_text(row), padded(default_rows[row - 1])) << "row " << row;
  }
  // render_number's blanks are written cells: one before and one after each number.
  EXPECT_TRUE(app->written(6, 27));
  // The label fills columns 1 to 26, the blank before the number is column 27, and 800 takes 28 to
  // 30. That leaves 31 for the blank behind it, and 32 must be untouched.
  EXPECT_EQ(app->cell(6, 28) + app->cell(6, 29) + app->cell(6, 30), "800");
  EXPECT_TRUE(app->written(6, 31));
  EXPECT_FALSE(app->written(6, 32));
  EXPECT_TRUE(app->written(7, 27));
  EXPECT_TRUE(app->written(7, 31));
  EXPECT_FALSE(app->written(7, 32));
  // The labels of rows 6 and 7 end in the colon; the others in a blank.
  EXPECT_EQ(app->cell(6, 26), ":");
  EXPECT_TRUE(app->written(4, 27));
  EXPECT_FALSE(app->written(8, 33));  // no hint under "Fixed"
  EXPECT_FALSE(app->cursor_visible());
  // Palette colours 7 on 0 must be set outright; the terminal's default colours would not come out
  // as these indexes. Looking at the last cell, row 25 column 80, shows that the background
  // reaches the corner.
  const CellColours colours = app->colours(2, 4);
  EXPECT_EQ(colours.foreground, 7);
  EXPECT_EQ(colours.background, 0);
  EXPECT_EQ(app->colours(25, 80).background, 0);
}

// Keys typed, rows shown: each case starts the program (on a settings file of its own, or on
// none) and goes through its steps in order.
enum class Check {
  Row,     // type, then wait until the row shows exactly the text
  Prompt,  // the same on the prompt row, and the cursor shown right behind the prompt
  Now,     // type nothing; the row shows the text already
  None,    // type, and check nothing yet
};

// One action of a case. For None, row and shown are not used; for Prompt, the row is not used
// either, as expect_prompt has 19 built in.
struct Step {
  Check check;
  std::string typed;
  int row = 0;
  std::string shown;
};

Step row_after(std::string typed, int row, std::string shown) { return {Check::Row, std::move(typed), row, std::move(shown)}; }
Step prompt_after(std::string typed, std::string prompt) { return {Check::Prompt, std::move(typed), 19, std::move(prompt)}; }
Step row_now(int row, std::string shown) { return {Check::Now, "", row, std::move(shown)}; }
Step typed_only(std::string typed) { return {Check::None, std::move(typed), 0, ""}; }

// Without a value in ini no settings file is written and the program starts on its defaults. The
// name also becomes part of the test's name, so it has to stay unique after its punctuation is
// replaced.
struct KeyCase {
  const char* name;
  std::optional<Ini> ini;
  std::vector<Step> steps;
};

// What a failing case shows for its parameter.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Changes only the values a case is about and leaves the rest at Ini's defaults. The parameter is
// a plain function pointer, so the lambdas passed here cannot capture anything.
Ini ini_with(void (*change)(Ini&)) {
  Ini ini;
  change(ini);
  return ini;
}

// A Now step does not wait, so it has to follow a wait for the same redraw on its own row or a
// lower one. Under Exhaust, key 5 leaves Random on show, and its own wait passes at once; the Now
// step after the next key 7 is what proves the sequence did not move. Enter alone changes no row
// either, so that case types key 3 next to have something to wait for.
const KeyCase key_cases[] = {
    {"key 1 edits the warrior directory", std::nullopt,
     {prompt_after("1", "   New warrior directory: "), row_after("  games  \r", 4, "   [1] Warrior directory : games"),
      row_now(19, "")}},
    {"key 2 edits the bench directory", std::nullopt,
     {prompt_after("2", "   New bench directory: "), row_after("  games\\bench \r", 5, "   [2] Bench directory   : games\\bench")}},
    {"enter alone keeps the setting", std::nullopt,
     {prompt_after("1", "   New warrior directory: "), typed_only("\r"), row_after("3", 6, "   [3] Coresize          : 8000"),
      row_now(4, "   [1] Warrior directory : warriors")}},
    {"key 3 cycles the core size", std::nullopt,
     {row_after("3", 6, "   [3] Coresize          : 8000"), row_after("3", 6, "   [3] Coresize          : 80"),
      row_after("3", 6, "   [3] Coresize          : 800")}},
    {"key 4 edits the rounds", std::nullopt,
     {prompt_after("4", "   New rounds: "), row_after("  350  \r", 7, "   [4] Rounds            : 350")}},
    {"key 5 cycles the sequence with its hint", std::nullopt,
     {row_after("5", 8, "   [5] Battle sequence   : Permutate (opt rounds = 1522)"),
      row_after("3", 8, "   [5] Battle sequence   : Permutate (opt rounds = 15602)"),
      row_after("3", 8, "   [5] Battle sequence   : Permutate (opt rounds = 142)"),
      row_after("5", 8, "   [5] Battle sequence   : Random"), row_after("5", 8, "   [5] Battle sequence   : Fixed")}},
    {"key 6 toggles battle self", std::nullopt,
     {row_after("6", 9, "   [6] Battle self       : Enabled"), row_after("6", 9, "   [6] Battle self       : Disabled")}},
    {"key 7 toggles the simulator", std::nullopt,
     {row_after("7", 10, "   [7] Simulator         : Exhaust"), row_now(8, "   [5] Battle sequence   : Random"),
      row_after("5", 8, "   [5] Battle sequence   : Random"), row_after("7", 10, "   [7] Simulator         : PMARS"),
      row_now(8, "   [5] Battle sequence   : Random"), row_after("5", 8, "   [5] Battle sequence   : Fixed")}},
    {"key 8 edits the report file as typed", std::nullopt,
     {prompt_after("8", "   New report filename: "), row_after(" out.txt\r", 11, "   [8] Report filename   :  out.txt")}},
    {"two keys typed at once are both taken", std::nullopt, {row_after("33", 6, "   [3] Coresize          : 80")}},
    {"settings file bytes show as their glyphs", ini_with([](Ini& i) { i.warrior_dir = "K\x84mpfer\x01"; }),
     {row_now(4, "   [1] Warrior directory : K\xc3\xa4mpfer\xe2\x98\xba")}},
    {"settings file core size 500", ini_with([](Ini& i) {
       // The file may hold a size that key 3 never offers: it is shown as it is, and key 3 then
       // goes to 800. The hint is 922, twice 500 less 78, just as 800 gives 1600 - 78 = 1522.
       i.core_size = " 500 ";
       i.sequence = "Permutate";
     }),
     {row_now(6, "   [3] Coresize          : 500"), row_now(8, "   [5] Battle sequence   : Permutate (opt rounds = 922)"),
      row_after("3", 8, "   [5] Battle sequence   : Permutate (opt rounds = 1522)"),
      row_now(6, "   [3] Coresize          : 800")}},
    {"settings file core size 10", ini_with([](Ini& i) {
       // The same sum gives 20 - 78 = -58 here. A negative number takes the place of the blank
       // after the equals sign, hence "=-58".
       i.core_size = " 10 ";
       i.sequence = "Permutate";
     }),
     {row_now(6, "   [3] Coresize          : 10"), row_now(8, "   [5] Battle sequence   : Permutate (opt rounds =-58)")}},
    {"settings file lower-case pmars", ini_with([](Ini& i) { i.simulator = "pmars"; }),
     {row_now(10, "   [7] Simulator         : pmars"),
      row_after("5", 8, "   [5] Battle sequence   : Permutate (opt rounds = 1522)"),
      row_after("7", 10, "   [7] Simulator         : Exhaust"), row_now(8, "   [5] Battle sequence   : Random")}},
    {"settings file exhaust with permutate", ini_with([](Ini& i) {
       // Key 7 moves the sequence to Random when it chooses Exhaust, but a file can still bring
       // Exhaust and Permutate together. The pair is shown unchanged until key 5 is typed.
       i.simulator = "Exhaust";
       i.sequence = "Permutate";
     }),
     {row_now(8, "   [5] Battle sequence   : Permutate (opt rounds = 1522)"),
      row_after("5", 8, "   [5] Battle sequence   : Random")}},
};

// Joins the Menu fixture with a KeyCase parameter, so each case gets a program run of its own.
class KeyTyped : public Menu, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTyped, RowShown) {
  // The file must be in place before start(), as the row checks expect its values in the first
  // menu drawn.
  if (GetParam().ini) write_ini(*GetParam().ini);
  start();
  for (const Step& step : GetParam().steps) {
    switch (step.check) {
      case Check::Row:
        expect_row_after(step.typed, step.row, step.shown);
        break;
      case Check::Prompt:
        expect_prompt(step.typed, step.shown);
        break;
      case Check::Now:
        // Read at once, without a wait: the step before, or start(), has to have waited for the
        // redraw this row belongs to.
        EXPECT_EQ(app->row_trimmed(step.row), step.shown) << app->screen_text();
        break;
      case Check::None:
        app->type(step.typed);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Menu, KeyTyped, ::testing::ValuesIn(key_cases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    // googletest accepts only letters, digits and underscores in a parameter's name: "settings
    // file core size 10" becomes "settings_file_core_size_10". The cast is there because isalnum
    // must not be given a negative char.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

// At a prompt, Esc drops all the typed text, while backspace and the left arrow take off its last
// character. The prompt itself stays.
TEST_F(Menu, EscAndBackspaceAtAPrompt) {
  start();
  expect_prompt("1", "   New warrior directory: ");
  // The row looks like this already, so the wait passes at once. That the prompt lost nothing is
  // proved by the next step, where abc stands right behind it.
  expect_row_after("\x7f", 19, "   New warrior directory:");  // nothing to erase
  expect_row_after("abc", 19, "   New warrior directory: abc");
  expect_row_after("\x1b", 19, "   New warrior directory:");
  // The prompt has 26 characters with its trailing blank, so an empty input leaves the cursor in
  // column 27. With "game" typed it stands in column 31.
  EXPECT_EQ(app->cursor().column, 27);
  expect_row_after("gamex", 19, "   New warrior directory: gamex");
  expect_row_after("\x7f", 19, "   New warrior directory: game");
  EXPECT_EQ(app->cursor().column, 31);
  expect_row_after("s1", 19, "   New warrior directory: games1");
  // The escape sequence of the left arrow. It erases the 1 instead of moving the cursor over it,
  // so "games" is what Enter takes.
  expect_row_after("\x1b[D", 19, "   New warrior directory: games");
  expect_row_after("\r", 4, "   [1] Warrior directory : games");
}

TEST_F(Menu, TypingStopsAt255Characters) {
  start();
  expect_prompt("8", "   New report filename: ");
  // Five more than are taken. The prompt uses 24 columns, so row 19 holds 56 letters, rows 20 and
  // 21 hold 80 each, and row 22 the last 39: 56 + 80 + 80 + 39 = 255.
  app->type(std::string(260, 'a'));
  EXPECT_TRUE(app->wait_for_row(22, std::string(39, 'a'))) << app->screen_text();
  EXPECT_EQ(app->row_text(19), "   New report filename: " + std::string(56, 'a'));
  EXPECT_EQ(app->row_text(20), std::string(80, 'a'));
  EXPECT_EQ(app->row_text(21), std::string(80, 'a'));
  // The backspace makes room for exactly one character, so the b typed next becomes the 255th and
  // marks the end of the value.
  expect_row_after("\x7f", 22, std::string(38, 'a'));
  // The value now takes rows 11 to 14, three more than before, which moves Exit from row 17 to row
  // 20.
  expect_row_after("b\r", 20, "   [X] Exit");
  // A value longer than the width starts right after its label and wraps at column 80.
  EXPECT_EQ(app->row_text(11), "   [8] Report filename   : " + std::string(53, 'a'));
  EXPECT_EQ(app->row_text(12), std::string(80, 'a'));
  EXPECT_EQ(app->row_text(13), std::string(80, 'a'));
  // The label takes 27 columns, so row 11 has 53 letters, rows 12 and 13 have 160, and row 14 the
  // remaining 41 and the b: 53 + 160 + 42 = 255.
  EXPECT_EQ(app->row_trimmed(14), std::string(41, 'a') + "b");
  EXPECT_EQ(app->row_trimmed(15), "");
  EXPECT_EQ(app->row_trimmed(16), "   [R] Run benchmark");
  EXPECT_EQ(app->row_trimmed(18), "   [V] View report file");
}

TEST_F(Menu, SixtyCharacterWarriorDirectoryMovesLaterRowsDown) {
  start();
  // Behind the 27 columns of the label only 53 are left, too few for 60 letters, but a row of its
  // own can hold them. So the value moves whole to row 5, and the rows after it move down by one.
  const std::string value(60, 'w');
  expect_prompt("1", "   New warrior directory: ");
  // The menu is drawn top to bottom: once its last row is there, so are the others.
  expect_row_after(value + "\r", 18, "   [X] Exit");
  EXPECT_EQ(app->row_trimmed(5), value);
  EXPECT_EQ(app->row_text(4), padded("   [1] Warrior directory : "));
  EXPECT_TRUE(app->written(4, 27));
  EXPECT_EQ(app->row_trimmed(6), "   [2] Bench directory   : bench");
  EXPECT_EQ(app->row_trimmed(7), "   [3] Coresize          : 800");
  EXPECT_EQ(app->row_trimmed(18), "   [X] Exit");
  EXPECT_EQ(app->row_trimmed(19), "");
  // The prompts now appear one row lower.
  expect_row_after("2", 20, "   New bench directory:");
}

// The largest single-precision number is about 3.4E+38, so 1E+39 overflows. The program then ends
// with status 1, leaving the prompt and its error message on the screen.
TEST_F(Menu, RoundsBeyondSinglePrecisionEndsWithError6) {
  start();
  expect_prompt("4", "   New rounds: ");
  app->type("1E+39\r");
  expect_clean_end(1);
  EXPECT_EQ(app->row_trimmed(19), "   New rounds: 1E+39");
  EXPECT_EQ(app->row_text(20), padded("Error 6 "));
  // The blanks at both sides of the 6 are written cells, which the padded comparison cannot show:
  // "Error" ends in column 5, the 6 is in column 7.
  EXPECT_TRUE(app->written(20, 6));
  EXPECT_TRUE(app->written(20, 8));
  EXPECT_EQ(app->cursor().row, 21);
  EXPECT_EQ(app->cursor().column, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "test.ini"));  // not saved
  expect_screen_given_back();
}

TEST_F(Menu, ExitClearsSavesAndGivesTheTerminalBack) {
  start();
  expect_row_after("6", 9, "   [6] Battle self       : Enabled");
  app->type("X");
  expect_clean_end();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(app->row_trimmed(row), "") << row;
  EXPECT_EQ(app->cursor().row, 1);
  EXPECT_EQ(app->cursor().column, 1);
  // The file must match byte for byte what Ini writes for the defaults with only this one value
  // changed, so Ini's defaults have to stay in step with the program's.
  Ini saved;
  saved.self = "Enabled";
  EXPECT_EQ(read_file(dir / "test.ini"), saved.text());
  expect_screen_given_back();
}

TEST_F(Menu, SettingsChangedAndSavedComeBackAtTheNextStart) {
  start();
  expect_prompt("1", "   New warrior directory: ");
  expect_row_after("mine\r", 4, "   [1] Warrior directory : mine");
  expect_row_after("3", 6, "   [3] Coresize          : 8000");
  expect_prompt("4", "   New rounds: ");
  expect_row_after("2.5\r", 7, "   [4] Rounds            : 2.5");
  // Choosing Exhaust also turns the sequence to Random. That side effect is saved as well, which
  // the next start shows on row 8.
  expect_row_after("7", 10, "   [7] Simulator         : Exhaust");
  expect_prompt("8", "   New report filename: ");
  expect_row_after("rep.txt\r", 11, "   [8] Report filename   : rep.txt");
  app->type("x");
  expect_clean_end();

  // Replaces the ended run by a new one in the same directory, so these values can only come from
  // test.ini.
  start();
  EXPECT_EQ(app->row_trimmed(4), "   [1] Warrior directory : mine");
  EXPECT_EQ(app->row_trimmed(6), "   [3] Coresize          : 8000");
  EXPECT_EQ(app->row_trimmed(7), "   [4] Rounds            : 2.5");
  EXPECT_EQ(app->row_trimmed(8), "   [5] Battle sequence   : Random");
  EXPECT_EQ(app->row_trimmed(10), "   [7] Simulator         : Exhaust");
  EXPECT_EQ(app->row_trimmed(11), "   [8] Report filename   : rep.txt");
}

// Names with commas and leading blanks come back at the next start as typed, and every later
// setting with them.
TEST_F(Menu, NamesWithCommasComeBackAsTyped) {
  start();
  expect_prompt("1", "   New warrior directory: ");
  expect_row_after("my,warriors\r", 4, "   [1] Warrior directory : my,warriors");
  expect_prompt("2", "   New bench directory: ");
  expect_row_after("b,1\r", 5, "   [2] Bench directory   : b,1");
  expect_prompt("8", "   New report filename: ");
  // The leading blank is part of the name and comes back too, which is why two blanks stand behind
  // the colon.
  expect_row_after(" rep,2024.txt\r", 11, "   [8] Report filename   :  rep,2024.txt");
  expect_row_after("6", 9, "   [6] Battle self       : Enabled");
  app->type("x");
  expect_clean_end();

  start();
  EXPECT_EQ(app->row_trimmed(4), "   [1] Warrior directory : my,warriors");
  EXPECT_EQ(app->row_trimmed(5), "   [2] Bench directory   : b,1");
  EXPECT_EQ(app->row_trimmed(6), "   [3] Coresize          : 800");
  EXPECT_EQ(app->row_trimmed(7), "   [4] Rounds            : 200");
  EXPECT_EQ(app->row_trimmed(8), "   [5] Battle sequence   : Fixed");
  EXPECT_EQ(app->row_trimmed(9), "   [6] Battle self       : Enabled");
  EXPECT_EQ(app->row_trimmed(10), "   [7] Simulator         : PMARS");
  EXPECT_EQ(app->row_trimmed(11), "   [8] Report filename   :  rep,2024.txt");
}

// A report name no file can have is refused with why, never cut to a shorter one: 130 letters
// of code page 437 past 127 are 260 bytes in UTF-8.
TEST_F(Menu, AReportNameTooLongForAFileIsRefused) {
  start();
  expect_prompt("8", "   New report filename: ");
  std::string typed;
  for (int i = 0; i < 130; ++i) typed += "\xc3\xa9";
  // 130 characters are well below the 255 a prompt takes, so nothing is cut while typing. It is
  // the length in bytes, 260, that goes over the limit for a file name.
  app->type(typed + "\r");
  EXPECT_TRUE(app->wait_for_anywhere("too long for a file name (255 characters); report filename not changed")) << app->screen_text();
  EXPECT_TRUE(app->wait_for_anywhere("report filename not changed")) << app->screen_text();
  EXPECT_TRUE(app->wait_for_anywhere("--- press any key ---")) << app->screen_text();
  // The key only leaves the message; the menu comes back with the name it had before.
  expect_row_after(" ", 11, "   [8] Report filename   : benchrep.txt");
  app->type("x");
  expect_clean_end();
  // The settings file has one value to a line with CR LF ends, so the match covers the whole line
  // and not just a part of a longer name.
  EXPECT_NE(read_file(dir / "test.ini").find("\r\nbenchrep.txt\r\n"), std::string::npos);
}

TEST_F(Menu, LowerCaseKeysWorkLikeUpperCase) {
  start();
  expect_row_after("3", 6, "   [3] Coresize          : 8000");
  app->type("x");
  expect_clean_end();
  EXPECT_TRUE(std::filesystem::exists(dir / "test.ini"));
  // Row 2 held the title, so a blank row here shows that x cleared the screen just as X does.
  EXPECT_EQ(app->row_trimmed(2), "");
}

TEST_F(Menu, KeysThatAreNoCommandOnlyRedraw) {
  start();
  app->type("\r");
  app->type("\x1b");
  // The pause lets the Esc be read on its own. Without it the bytes that follow could be taken as
  // the rest of an escape sequence.
  app->pump(100ms);
  // A blank, a digit with no entry, the up arrow, F1 and Ctrl-C, all in one write.
  app->type(" 9\x1b[A\x1bOP\x03");
  // Keys are taken in order, so once this one shows its effect, those before it have been handled,
  // and any change they made would show in the rows compared below.
  expect_row_after("3", 6, "   [3] Coresize          : 8000");
  for (int row = 1; row <= 25; ++row) {
    if (row != 6) {
      EXPECT_EQ(app->row_text(row), padded(default_rows[row - 1])) << "row " << row;
    }
  }
  EXPECT_TRUE(app->running());
}

TEST_F(Menu, TypedCharactersThatCodePage437Has) {
  start();
  expect_prompt("1", "   New warrior directory: ");
  // The euro sign is not in code page 437 and is dropped, while the a with two dots is taken and
  // shown again as UTF-8.
  expect_row_after("K\xc3\xa4mpfer\xe2\x82\xac\r", 4, "   [1] Warrior directory : K\xc3\xa4mpfer");
  app->type("x");
  expect_clean_end();
  // The file holds code page bytes, not UTF-8: the letter is the single byte 0x84.
  EXPECT_NE(read_file(dir / "test.ini").find("\r\nK\x84mpfer\r\n"), std::string::npos);
}

// A SIGINT sent to the process ends it with status 0. Unlike the exit key, it neither clears the
// screen nor saves.
TEST_F(Menu, InterruptKeyWhileTheMenuWaits) {
  start();
  app->send_signal(SIGINT);
  expect_clean_end();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(app->row_text(row), padded(default_rows[row - 1])) << "row " << row;
  EXPECT_FALSE(std::filesystem::exists(dir / "test.ini"));
  expect_screen_given_back();
}

TEST_F(Menu, InterruptKeyWhileAPromptWaits) {
  start();
  expect_prompt("4", "   New rounds: ");
  expect_row_after("12", 19, "   New rounds: 12");
  app->send_signal(SIGINT);
  expect_clean_end();
  EXPECT_EQ(app->row_trimmed(19), "   New rounds: 12");
  EXPECT_EQ(app->cursor().row, 19);
  // The prompt's 15 characters and the two typed digits put the cursor in column 18, and the
  // program leaves it there.
  EXPECT_EQ(app->cursor().column, 18);
  EXPECT_FALSE(std::filesystem::exists(dir / "test.ini"));
  expect_screen_given_back();
}

// While the menu runs, the terminal does not turn the byte 3 into SIGINT. The program reads it as
// a key without a command, and the 3 typed after it still works.
TEST_F(Menu, CtrlCIsOnlyAKey) {
  start();
  app->type("\x03");
  expect_row_after("3", 6, "   [3] Coresize          : 8000");
  EXPECT_TRUE(app->running());
}

// A terminating signal ends the program as end_program does: the screen stays, nothing is
// saved, the terminal is given back.
class EndingSignal : public Menu, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, EndsAsEndProgramDoes) {
  start();
  app->send_signal(GetParam());
  expect_clean_end();
  EXPECT_EQ(app->row_trimmed(17), "   [X] Exit");
  EXPECT_FALSE(std::filesystem::exists(dir / "test.ini"));
  expect_screen_given_back();
}

INSTANTIATE_TEST_SUITE_P(Menu, EndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Terminate" : "HangUp");
                         });

TEST_F(Menu, ReadOnlySettingsFileGivesError75OnRow1) {
  write_ini(Ini{});
  // The file can still be read at the start, so the menu comes up as usual and the failure appears
  // only when exit saves.
  std::filesystem::permissions(dir / "test.ini", std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  start();
  expect_row_after("6", 9, "   [6] Battle self       : Enabled");
  app->type("X");
  expect_clean_end(1);
  // Exit clears the screen before it saves, so the error lands on row 1. The comparison of the
  // file below shows that its old content is kept.
  EXPECT_EQ(app->row_text(1), padded("Error 75 ")) << app->screen_text();
  EXPECT_EQ(read_file(dir / "test.ini"), Ini{}.text());
}

TEST_F(Menu, WiderTerminalUsesItsWidth) {
  PtyOptions options;
  options.columns = 100;
  start(options);
  EXPECT_EQ(app->row_trimmed(2), "   Quorvane v1.51");
  // 27 columns of label and 70 letters make 97. At 80 columns the same value would have moved to a
  // row of its own.
  const std::string value(70, 'w');  // fits behind the label in 100 columns
  expect_prompt("1", "   New warrior directory: ");
  expect_row_after(value + "\r", 4, "   [1] Warrior directory : " + value);
}

// A terminal made narrow loses the right of every row; made wide again, it shows the whole
// menu without a key pressed.
TEST_F(Menu, ResizedTerminalShowsTheWholeMenuAgain) {
  start();
  app->resize(25, 29);
  // Gives the program time to act on the narrow size. With both changes back to back it might see
  // only the final size, and the test would prove nothing.
  app->pump(200ms);
  app->resize(25, 80);
  EXPECT_TRUE(app->wait_for_row(6, "   [3] Coresize          : 800")) << app->screen_text();
  EXPECT_TRUE(app->wait_for_row(4, "   [1] Warrior directory : warriors")) << app->screen_text();
  EXPECT_TRUE(app->wait_for_row(17, "   [X] Exit")) << app->screen_text();
  app->type("3");
  EXPECT_TRUE(app->wait_for_row(6, "   [3] Coresize          : 8000")) << app->screen_text();
}

// The text must be a single line: its only line end is its last character. It also has to name the
// program.
void expect_one_clear_line(const std::string& err) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("quorvane"), std::string::npos) << err;
}

TEST(Start, NoTerminalGivesOneClearLine) {
  TempDir dir;
  const PlainRun run = run_without_terminal({QUORVANE_BINARY}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  expect_one_clear_line(run.err);
  EXPECT_NE(run.err.find("terminal"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "test.ini"));
}

// Rows come first here and in the braces below, though PrintTo shows the columns first.
struct SmallSize {
  int rows;
  int columns;
};

// What a failing case shows for its parameter.
void PrintTo(const SmallSize& c, std::ostream* os) { *os << c.columns << " x " << c.rows; }

class TooSmall : public ::testing::TestWithParam<SmallSize> {};

TEST_P(TooSmall, GivesOneClearLine) {
  TempDir dir;
  PtyOptions options;
  options.rows = GetParam().rows;
  options.columns = GetParam().columns;
  // Keeps the message apart from the terminal, so the loop at the end can ask for a screen that
  // was never drawn on.
  options.stderr_to_pipe = true;
  options.directory = dir.path();
  PtyScreen app({QUORVANE_BINARY}, options);
  const auto status = app.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  expect_one_clear_line(app.stderr_text());
  EXPECT_NE(app.stderr_text().find("too small"), std::string::npos);
  EXPECT_EQ(app.mode_differences(), "");
  for (int row = 1; row <= options.rows; ++row) EXPECT_EQ(app.row_trimmed(row), "") << row;
}

// Too few rows, too few columns, and both at once. 23 and 39 are each one below the 24 by 40 that
// TwentyFourRowsAreEnough accepts.
INSTANTIATE_TEST_SUITE_P(Start, TooSmall,
                         ::testing::Values(SmallSize{23, 80}, SmallSize{25, 39}, SmallSize{20, 30}));

TEST(Start, TwentyFourRowsAreEnough) {
  TempDir dir;
  PtyOptions options;
  options.rows = 24;
  options.columns = 40;
  options.directory = dir.path();
  PtyScreen app({QUORVANE_BINARY}, options);
  EXPECT_TRUE(app.wait_for_row(17, "   [X] Exit")) << app.screen_text();
  // On a 40-column screen the hint does not fit behind the sequence and starts a row of its own.
  app.type("5");
  EXPECT_TRUE(app.wait_for_row(18, "   [X] Exit")) << app.screen_text();
  // Label and "Permutate" take 36 of the 40 columns, and the hint needs 20 more. It keeps its
  // leading blank on the new row, and Exit moves to row 18.
  EXPECT_EQ(app.row_trimmed(8), "   [5] Battle sequence   : Permutate");
  EXPECT_EQ(app.row_trimmed(9), " (opt rounds = 1522)");
  app.type("x");
  EXPECT_EQ(app.wait_exit(), 0);
  EXPECT_EQ(app.mode_differences(), "");
}

}  // namespace
}  // namespace e2e
