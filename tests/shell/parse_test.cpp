/*
 * Checks how a command line is parsed and how a list of words is joined into one. The parsing
 * cases are tables that feed a single parameterised test, which turns each parsed line into text
 * with describe and compares that with the expected text. The joining tests go the other way, and
 * the last one passes the joined line back through parse_line to see that the words survive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell.h"

namespace {

using shell::ParseMode;

// The expected text uses the notation of describe: [x] is a plain word, q[x] a quoted one, o[x] an
// option, {x} a percent reference still to be replaced, and tail[x] the text after echo with its
// blanks kept. So "/b" gives o[/b] when bare but q[/b] when quoted.
struct ParseCase {
  const char* line;
  ParseMode mode;
  const char* parsed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.line; }

// Empty because it only ties the tables to the parameter type; the cases share no state.
class ParseLine : public ::testing::TestWithParam<ParseCase> {};

// A line that cannot be parsed also yields a value, described as "error: ...", so good and bad
// lines go through the same comparison.
TEST_P(ParseLine, GivesItsValue) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(shell::describe(shell::parse_line(c.line, c.mode)), c.parsed) << c.line;
}

// In a batch line %1 is a reference, the for variable is written %%a, "%%" elsewhere gives one
// "%", and a lone "%" is dropped: "echo 50% done" keeps the words 50 and done.
constexpr ParseMode batch = ParseMode::Batch;
// In a typed line %1 stays plain text and the for variable is written %a; describe shows it as
// {%%a}, the same as for a batch line.
constexpr ParseMode typed = ParseMode::CommandLine;

// The lines the system passes and writes.
INSTANTIATE_TEST_SUITE_P(SystemLines, ParseLine, ::testing::Values(
    ParseCase{"dir /-p /on /b warriors\\*.red > warlst.tmp", typed,
              "[dir] o[/-p] o[/on] o[/b] [warriors\\*.red] >[warlst.tmp]"},
    ParseCase{"echo. > DeleteMe", typed, "[echo] [.] tail[. ] >[DeleteMe]"},
    ParseCase{"if exist DeleteMe del DeleteMe", typed, "if exist [DeleteMe] then [del] [DeleteMe]"},
    ParseCase{"sort /r benchrep.txt >sortdrep.tmp", typed, "[sort] o[/r] [benchrep.txt] >[sortdrep.tmp]"},
    ParseCase{"@echo off", batch, "@[echo] [off] tail[ off]"},
    ParseCase{"if .%1==.Process goto %1", batch, "if [.{%1}]==[.Process] then [goto] [{%1}]"},
    ParseCase{"if exist results.tmp del results.tmp", batch, "if exist [results.tmp] then [del] [results.tmp]"},
    ParseCase{"for %%a in (bench\\*.red) do call %0 Process %1 %%a", batch,
              "for %a in ([bench\\*.red]) do [call] [{%0}] [Process] [{%1}] [{%%a}]"},
    ParseCase{"for %%a in (\"my bench\\*.red\") do call %0 Process %1 %%a", batch,
              "for %a in (q[my bench\\*.red]) do [call] [{%0}] [Process] [{%1}] [{%%a}]"},
    ParseCase{"goto End", batch, "[goto] [End]"},
    ParseCase{":Process", batch, "label Process"},
    ParseCase{"pmars.exe -f -s 800 %2 %3 >>results.tmp", batch,
              "[pmars.exe] [-f] [-s] [800] [{%2}] [{%3}] >>[results.tmp]"},
    ParseCase{"%comspec% /c benchtmp.bat %1 < nul > nul", batch,
              "[{%comspec%}] o[/c] [benchtmp.bat] [{%1}] <[nul] >[nul]"},
    ParseCase{"type %1 | more", batch, "[type] [{%1}] | [more]"},
    ParseCase{"pause > nul", batch, "[pause] >[nul]"}));

// Quotes group and protect; what they hold is plain text, "%" included.
INSTANTIATE_TEST_SUITE_P(Quotes, ParseLine, ::testing::Values(
    ParseCase{"type \"a|b.red\" | more", typed, "[type] q[a|b.red] | [more]"},
    ParseCase{"echo. > \"x>y.red\"", typed, "[echo] [.] tail[. ] >q[x>y.red]"},
    ParseCase{"del \"%path%.red\"", batch, "[del] q[%path%.red]"},
    ParseCase{"del \"100%.red\" \"my warrior.red\"", batch, "[del] q[100%.red] q[my warrior.red]"},
    ParseCase{"type \"say \"\"hi\"\".red\"", typed, "[type] q[say \"hi\".red]"},
    ParseCase{"dir /b \"/b\"", typed, "[dir] o[/b] q[/b]"},
    ParseCase{"sort /r \"\" >sortdrep.tmp", typed, "[sort] o[/r] q[] >[sortdrep.tmp]"},
    ParseCase{"for %%a in (\"x)y\\*.red\" b,c;d) do echo %%a", batch,
              "for %a in (q[x)y\\*.red] [b] [c] [d]) do [echo] [{%%a}] tail[ {%%a}]"},
    ParseCase{"echo \"a | b\" > out", typed, "[echo] q[a | b] tail[ \"a | b\" ] >[out]"}));

// Percent signs: batch lines and typed lines read them differently.
INSTANTIATE_TEST_SUITE_P(Percent, ParseLine, ::testing::Values(
    ParseCase{"echo %1 and %a", typed, "[echo] [%1] [and] [{%%a}] tail[ %1 and {%%a}]"},
    ParseCase{"echo 100%% %path% %9x", batch, "[echo] [100%] [{%path%}] [{%9}x] tail[ 100% {%path%} {%9}x]"},
    ParseCase{"echo 50% done", batch, "[echo] [50] [done] tail[ 50 done]"},
    ParseCase{"for %a in (*.red) do del %a", typed, "for %a in ([*.red]) do [del] [{%%a}]"}));

// If and for forms, and how they fail.
INSTANTIATE_TEST_SUITE_P(Forms, ParseLine, ::testing::Values(
    ParseCase{"IF NOT EXIST x.tmp ECHO gone", typed, "if not exist [x.tmp] then [ECHO] [gone] tail[ gone]"},
    ParseCase{"if not a == b rem", typed, "if not [a]==[b] then rem"},
    ParseCase{"if %1==x goto a", batch, "if [{%1}]==[x] then [goto] [a]"},
    ParseCase{"@ @  rem > made | more", batch, "@rem"},
    ParseCase{"  ", batch, "empty"},
    ParseCase{"> made", typed, "empty >[made]"},
    ParseCase{"if exist", typed, "error: Syntax error"},
    ParseCase{"if a==b", typed, "error: Syntax error"},
    ParseCase{"if a b", typed, "error: Syntax error"},
    ParseCase{"for %%a in (x) echo", batch, "error: Syntax error"},
    ParseCase{"for %%a in (x do echo", batch, "error: Syntax error"},
    ParseCase{"for %%a in (x) do for %%b in (y) do echo", batch, "error: FOR cannot be nested"},
    ParseCase{"type x |", typed, "error: Syntax error"},
    ParseCase{"echo >", typed, "error: Syntax error"}));

struct JoinCase {
  std::vector<std::string> words;
  const char* line;
};

// Words are parted by one blank, and a quote inside a word is doubled within the outer pair, as in
// quote_name. An empty word is written as two quotes, since otherwise it would vanish from the
// line.
TEST(JoinArguments, QuotesWhatWouldOtherwiseSplitOrRedirect) {
  const std::vector<JoinCase> cases{
      {{"benchtmp.bat", "warriors/a.red"}, "benchtmp.bat warriors/a.red"},
      {{"benchtmp.bat", "my warriors/a b.red"}, "benchtmp.bat \"my warriors/a b.red\""},
      {{"a|b", "x>y", "i<o", "100%"}, "\"a|b\" \"x>y\" \"i<o\" \"100%\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"echo", ""}, "echo \"\""},
  };
  for (const JoinCase& c : cases) EXPECT_EQ(shell::join_arguments(c.words), c.line);
}

TEST(JoinArguments, ParsesBackIntoTheSameWords) {
  // Each word after the first would be split, redirected, replaced or lost if it stood bare;
  // "%path%", for one, has to come back as text and not as a reference.
  const std::vector<std::string> words{"x", "my warrior.red", "a|b", "%path%", "say \"hi\"", ""};
  const shell::Line line = shell::parse_line(shell::join_arguments(words), ParseMode::CommandLine);
  // An unquoted "a|b" would start a second stage. This check and the one on the word count stop
  // the test before the indexing below could run out of range.
  ASSERT_EQ(line.stages.size(), 1U);
  const auto& parsed = line.stages[0].command.words;
  ASSERT_EQ(parsed.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string text;
    for (const auto& piece : parsed[i].pieces) text += piece.text;
    EXPECT_EQ(text, words[i]);
    // One piece means the word came back whole, not as text mixed with references. An empty word
    // has no pieces at all, yet still counts as a word.
    EXPECT_EQ(parsed[i].pieces.size(), words[i].empty() ? 0U : 1U);
  }
}

}  // namespace
