// The assembler: each feature against a plain spelling of the same code, and each error
// with its file and line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "mars.h"

namespace {

using quorvane::mars::AssemblyError;
using quorvane::mars::Settings;
using quorvane::mars::Warrior;

// The expected values below are worked out from these numbers: 8000 gives CORESIZE-1 as 7999 and
// lets 7999 and -1 name the same field, and the two 100s go into the 292 of the constants case.
// Changing one means recalculating those cases.
Settings hill() {
  Settings s;
  s.coreSize = 8000;
  s.maxLength = 100;
  s.minDistance = 100;
  s.pspaceSize = 500;
  return s;
}

// The file name given here is the one the error tests search for, as in "test.red:4:", so the two
// must change together. Callers pass their own settings only when a limit is under test.
Warrior build(const std::string& source, const Settings& s = hill()) {
  return quorvane::mars::assemble(source, "test.red", s);
}

struct Feature {
  const char* name;
  const char* source;
  const char* plain;  // the same warrior without the feature
  // Zero-based index of the first instruction to run. It is written out because the plain spelling
  // has no ORG or END to set it.
  std::uint32_t start;
};

// What a failing case shows for its parameter.
void PrintTo(const Feature& c, std::ostream* os) { *os << c.name; }

class Features : public ::testing::TestWithParam<Feature> {};

// Both spellings go through the same assembler and must give equal code. The start is checked
// against the number in the case, not against the plain warrior, whose own start may differ.
TEST_P(Features, AssembleLikeThePlainSpelling) {
  const Feature& f = GetParam();
  const Warrior got = build(f.source);
  const Warrior want = build(f.plain);
  EXPECT_EQ(got.code, want.code) << f.name;
  EXPECT_EQ(got.start, f.start) << f.name;
}

// Labels become distances from the line that uses them: in the & case the counter is pasted as two
// digits, l01 is instruction 0 and is used at 2, l02 is 1 and is used at 3, so both jumps read -2.
// A lone DAT operand goes to the B-field behind #0, while JMP and SPL keep theirs in A and get $0
// in B. Registers last from line to line and start at 0, hence "dat 3, 0". Comparisons yield 1 or
// 0, so (2<3)+(3<=3)*2 is 1+2 = 3.
INSTANTIATE_TEST_SUITE_P(
    Redcode, Features,
    ::testing::Values(
        Feature{"default modifiers", "mov #1, 2\nmov 1, #2\nmov 1, 2\nadd #1, 2\nadd 1, 2\nslt 1, 2\njmp 1\ndat 5\nspl 1",
                "mov.ab #1, $2\nmov.b $1, #2\nmov.i $1, $2\nadd.ab #1, $2\nadd.f $1, $2\nslt.b $1, $2\njmp.b $1, $0\n"
                "dat.f #0, $5\nspl.b $1, $0",
                0},
        Feature{"labels with and without colons, relative", "a: b jmp c\nc dat a, b", "jmp 1\ndat -1, -1", 0},
        Feature{"labels on lines of their own", "top\n\nmov top, 1", "mov 0, 1", 0},
        Feature{"one-line EQU", "step equ 5*2\nmov step, step+1", "mov 10, 11", 0},
        Feature{"EQU standing for an instruction", "imp equ mov 0, 1\nimp\nimp", "mov 0, 1\nmov 0, 1", 0},
        Feature{"multi-line EQU", "pair equ mov 0, 1\n     equ dat 1, 2\npair", "mov 0, 1\ndat 1, 2", 0},
        Feature{"FOR with a counter", "i for 3\ndat i, i*2\nrof", "dat 1, 2\ndat 2, 4\ndat 3, 6", 0},
        Feature{"nested FOR", "x for 2\ny for 2\ndat x, y\nrof\nrof", "dat 1, 1\ndat 1, 2\ndat 2, 1\ndat 2, 2", 0},
        Feature{"& pastes the counter", "n for 2\nl&n dat n\nrof\njmp l01\njmp l02", "dat 1\ndat 2\njmp -2\njmp -2", 0},
        Feature{"for 0 comments a block out", "for 0\nthis is not code\nrof\ndat 1", "dat 1", 0},
        Feature{"ORG", "org go\ndat 0\ngo jmp 0", "dat 0\njmp 0", 1},
        Feature{"END with a start and text after it", "dat 0\ngo jmp 0\nend go\nthis is ignored", "dat 0\njmp 0", 1},
        Feature{"registers", "dat a=3, a*2\ndat a, b", "dat 3, 6\ndat 3, 0", 0},
        Feature{"comparison and logic operators", "dat (2<3)+(3<=3)*2, (1==2)||(4!=5)&&!0",
                "dat 3, 1", 0},
        Feature{"predefined constants", "dat CORESIZE-1, MAXLENGTH+MINDISTANCE+VERSION",
                "dat 7999, 292", 0},
        Feature{"CURLINE", "dat 0\ndat CURLINE, 0", "dat 0\ndat 1, 0", 0},
        Feature{"text before ;redcode and a second ;redcode", "junk here\n;redcode\ndat 1\n;redcode\ndat 2", "dat 1",
                0},
        Feature{"backslash continues a line", "mov 0,\\\n 1", "mov 0, 1", 0},
        Feature{"backslash in a comment swallows the next line", "dat 1 ;\\\ndat 2\ndat 3", "dat 1\ndat 3", 0},
        Feature{"CR LF and CR line ends", "dat 1\r\ndat 2\rdat 3\n", "dat 1\ndat 2\ndat 3", 0},
        Feature{"case of opcodes and modifiers", "MoV.aB #1, 2", "mov.ab #1, 2", 0},
        Feature{"all the addressing modes", "mov #1, $2\nmov @1, <2\nmov >1, *2\nmov {1, }2", "mov #1, 2\nmov @1, <2\nmov >1, *2\nmov {1, }2", 0}));

TEST(Directives, NameAuthorPinAndDefaults) {
  const Warrior named = build(";name Mighty Imp\n;author Some One\npin 7\nmov 0, 1\n");
  EXPECT_EQ(named.name, "Mighty Imp");
  EXPECT_EQ(named.author, "Some One");
  // Must be an ASSERT: it leaves the test before the next line could dereference an empty
  // optional.
  ASSERT_TRUE(named.pin.has_value());
  EXPECT_EQ(*named.pin, 7);
  const Warrior plain = build("mov 0, 1");
  EXPECT_EQ(plain.name, "Unknown");
  EXPECT_EQ(plain.author, "Anonymous");
  EXPECT_FALSE(plain.pin.has_value());
}

// A hex escape takes in every hex digit after it, so the space and the backslash that follow are
// what end \xe9 and \xfc. Both bytes are above 0x7f and negative where char is signed.
TEST(Directives, NamesKeepBytesOutsideAscii) {
  EXPECT_EQ(build(";name Caf\xe9 \xfc\nmov 0, 1").name, "Caf\xe9 \xfc");
}

TEST(Directives, AMissingAssertIsOnlyAWarning) {
  const Warrior w = build("mov 0, 1");
  // Stops the test here when there are no warnings, since front() on an empty vector is undefined.
  ASSERT_FALSE(w.warnings.empty());
  EXPECT_NE(w.warnings.front().find("assert"), std::string::npos);
  EXPECT_TRUE(build(";assert CORESIZE == 8000\nmov 0, 1").warnings.empty());
}

// The fields are stored modulo the core size but shown signed: with 8000 cells both -1 and 7999
// print as -1. The listing therefore needs the settings the warrior was built with. The spaces in
// the expected text are part of the check, so a change of column width fails here.
TEST(Listing, ShowsTheStartAndSignedFields) {
  const std::string text = quorvane::mars::listing(build(";name L\norg 1\ndat 0\nmov -1, <7999"), hill());
  EXPECT_NE(text.find("Program \"L\" (length 2) by \"Anonymous\""), std::string::npos);
  EXPECT_NE(text.find("       ORG      START\n"), std::string::npos);
  EXPECT_NE(text.find("START  MOV.I  $    -1, <    -1"), std::string::npos);
}

struct Failure {
  const char* name;
  const char* source;
  const char* message;  // part of the message
  // One-based line of the source, counting comment lines such as ;assert as well.
  int line;
};

// What a failing case shows for its parameter.
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class Failures : public ::testing::TestWithParam<Failure> {};

TEST_P(Failures, NameTheFileAndLine) {
  const Failure& f = GetParam();
  try {
    build(f.source);
    // Reached only if nothing was thrown. It records the failure without throwing, so the handler
    // below is not entered; an exception of another type passes the handler and GoogleTest fails
    // the case.
    ADD_FAILURE() << f.name << ": assembled";
  } catch (const AssemblyError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(f.message), std::string::npos) << f.name << ": " << what;
    EXPECT_NE(what.find("test.red:" + std::to_string(f.line) + ":"), std::string::npos) << f.name << ": " << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Failures,
    ::testing::Values(Failure{"unknown opcode", "dat 0\nmvo 0, 1", "unexpected", 2},
                      Failure{"undefined label", "dat 0\njmp nowhere", "undefined label 'nowhere'", 2},
                      Failure{"failed assertion", "dat 0\n;assert CORESIZE == 800\n", "assertion failed", 2},
                      Failure{"missing operand", "mov 0", "two operands", 1},
                      Failure{"bad modifier", "mov.q 0, 1", "modifier", 1},
                      Failure{"division by zero", "dat 1/0", "division by zero", 1},
                      Failure{"unopened ROF", "dat 0\nrof", "ROF", 2}));

// As in pMARS, a file without a single instruction is only warned about: it makes a warrior
// of no length, which dies on its first move.
TEST(Warnings, NoInstructionsMakesAnEmptyWarrior) {
  // Three ways to have no instructions: no text at all, comments only, and directives closed by
  // END.
  for (const char* source : {"", "; nothing\n; here\n", ";redcode-94\n;name N\n;assert 1\nend\n"}) {
    SCOPED_TRACE(source);
    const Warrior w = build(source);
    EXPECT_TRUE(w.code.empty());
    ASSERT_FALSE(w.warnings.empty());
    // Looks at the last warning because others, such as the one for a missing ;assert, may come
    // before it.
    EXPECT_NE(w.warnings.back().find("no instructions"), std::string::npos) << w.warnings.back();
  }
}

TEST(Failures, TooLongNamesTheFirstLineBeyondTheLimit) {
  Settings s = hill();
  s.maxLength = 3;
  try {
    build("dat 1\ndat 2\ndat 3\ndat 4\ndat 5", s);
    ADD_FAILURE() << "assembled";
  } catch (const AssemblyError& e) {
    EXPECT_NE(std::string(e.what()).find("test.red:4:"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("MAXLENGTH"), std::string::npos) << e.what();
  }
}

// A file that can't be read is reported with the same exception type as a source error, so callers
// need one handler for both.
TEST(Failures, MissingFileNamesTheFile) {
  try {
    quorvane::mars::assembleFile("/nonexistent/warrior.red", hill());
    ADD_FAILURE() << "assembled";
  } catch (const AssemblyError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/warrior.red"), std::string::npos);
  }
}

// Hostile input ends in an error or a warrior, never a crash or a hang.
TEST(BadInput, EndsInAnErrorOrAWarrior) {
  // 7919 is odd, so the low byte of i * 7919 runs through all 256 values before repeating, 16
  // times over in 4096 steps. The first byte is a NUL, which std::string carries like any other.
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
  // Using the current size as the label's number keeps the labels distinct: label0, then label25,
  // as the first line is 25 characters long.
  std::string megabyte;
  while (megabyte.size() < (1 << 20)) megabyte += "label" + std::to_string(megabyte.size()) + " dat 1, 2 ; filler\n";
  // Besides raw bytes and sheer size, these cover huge repeat counts (the nested FOR asks for
  // 10^12 passes), an EQU that names itself, deep nesting of parentheses, a very long label, and
  // an inner FOR whose count is the outer counter, giving 1+2+3 = 6 passes.
  const std::vector<std::string> inputs = {
      binary,
      megabyte,
      "i for 1000000\ndat i\nrof",
      "for 1000000\nfor 1000000\nrof\nrof\ndat 0",
      "x equ x\ndat x",
      "dat " + std::string(100000, '('),
      std::string(300000, 'a') + " dat 0",
      "a for 3\nb for a\nc&a&b dat c&a&b\nrof\nrof",
  };
  for (const auto& input : inputs) {
    try {
      const Warrior w = build(input);
      // 100 is the maxLength from hill(): whatever the input asks for, an accepted warrior must
      // keep to it.
      EXPECT_LE(w.code.size(), 100u);
    } catch (const AssemblyError& e) {
      EXPECT_NE(std::string(e.what()).find("test.red"), std::string::npos);
    }
  }
}

}  // namespace
