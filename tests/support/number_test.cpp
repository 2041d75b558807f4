/*
 * Checks the number rules of support with worked values: writing a number as text, reading one
 * from text, narrowing the wider Ext to Num, and rounding to whole counts. Parsing and dividing
 * give an Ext, which store narrows to a single; a value that can't be kept ends in a failure whose
 * code failure_of returns, 0 meaning none. The fixture resets the failure state before and after
 * each test, so none carries over.
 */
#include "support/number.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/failure_probe.h"
#include "support/failure.h"

namespace {

using support::Ext;
using support::Num;
using support::NumberForm;

using test::failure_of;

class Numbers : public ::testing::Test {
 protected:
  void SetUp() override { support::reset_failure_state(); }
  void TearDown() override { support::reset_failure_state(); }
};

struct TextCase {
  Ext value;
  const char* text;
};

// The first place holds a minus or a blank, no zero stands before the point, and at most seven
// digits are shown. 9999999 stays plain while 10000000 needs an eighth digit and turns into 1E+7.
// 12345665 lies half way between two seven-digit values and goes up to 1.234567E+7. Small values
// stay plain while seven decimals suffice: .0000001, but 1.2E-7.
TEST_F(Numbers, SingleFormWorkedValues) {
  const TextCase cases[] = {
      {0, " 0"},           {5, " 5"},           {20, " 20"},        {80, " 80"},
      {100, " 100"},       {142, " 142"},       {200, " 200"},      {800, " 800"},
      {1522, " 1522"},     {8000, " 8000"},     {15602, " 15602"},  {80000, " 80000"},
      {-5, "-5"},          {0.5, " .5"},        {-0.5, "-.5"},      {2.5, " 2.5"},
      {Num(0.05f), " .05"}, {Num(1.0f / 3), " .3333333"}, {Num(3.14159265f), " 3.141593"},
      {1234567, " 1234567"}, {12345665, " 1.234567E+7"}, {12345678, " 1.234568E+7"},
      {10000000, " 1E+7"},  {Num(0.0000001f), " .0000001"}, {Num(0.00000012f), " 1.2E-7"},
      {9999999, " 9999999"}, {-0.0L, " 0"},     {Num(1.7014118e38f), " 1.701412E+38"},
      {-58, "-58"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::number_text(c.value), c.text) << static_cast<double>(c.value);
  }
}

TEST_F(Numbers, RenderAddsOneBlank) {
  EXPECT_EQ(support::render_number(800), " 800 ");
  EXPECT_EQ(support::render_number(-5), "-5 ");
  EXPECT_EQ(support::render_number(2.5f), " 2.5 ");
}

// The single score is widened before the sum, so its rounding error shows in the longer form:
// 12.3f is really about 12.30000019073, which gives 1012.30500019073. 5.5 is exact and adds no
// such digits.
TEST_F(Numbers, ScoreTextsInDoubleForm) {
  const Ext constant = 1000.005;  // the one double of the system
  const struct {
    Num score;
    const char* text;
  } cases[] = {
      {0, " 1000.005"},
      {5.5f, " 1005.505"},
      {12.3f, " 1012.30500019073"},
      {123.45f, " 1123.45499694824"},
      {300, " 1300.005"},
      {1000, " 2000.005"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(support::number_text(static_cast<Ext>(c.score) + constant, NumberForm::Double), c.text)
        << c.score;
  }
}

TEST_F(Numbers, NotFiniteTextFails) {
  EXPECT_EQ(failure_of([] { support::number_text(INFINITY); }), 6);
  EXPECT_EQ(failure_of([] { support::render_number(NAN); }), 6);
}

// Parsing takes the longest start that makes a number and ignores the rest, giving 0 if there is
// none. Leading blanks, tabs and LFs are skipped, a CR is not. "&H" reads hex, "&B" binary, and
// "&", "&O" or "&Q" octal; hex ffff comes out as -1, as in a signed 16-bit value.
TEST_F(Numbers, ParseWorkedValues) {
  const struct {
    const char* text;
    Ext value;
  } cases[] = {
      {"200", 200},   {"  42abc", 42},   {"-7.5", -7.5}, {".5", 0.5},      {"1e3", 1000},
      {"1.2.3", Ext(1.2L)}, {"1 2", 1},  {"+-3", 0},     {"abc", 0},       {"", 0},
      {"&H1F", 31},   {"&hffff", -1},    {"&17", 15},    {"&B101", 5},     {"&H10000", 0},
      {"&O777", 511}, {"&Q17", 15},      {"&", 0},       {"&Hxyz", 0},     {"- 3", 0},
      {"\t\n 7", 7},  {"\r7", 0},        {"1E", 1},      {"2e+2x", 200},   {"2D-1", 0.2L},
      {"0.05", 0.05L}, {"000123", 123},  {"1E-5000", 0}, {"12345678901234567890", 12345678901234567800.0L},
      {"350", 350},   {"2.5", 2.5},
  };
  for (const auto& c : cases) {
    // Both sides are narrowed to Num, so a difference in the last bits of an Ext does not matter.
    EXPECT_EQ(support::store(support::parse_number(c.text)), static_cast<Num>(c.value)) << c.text;
  }
}

// 2 to the 127 is about 1.701412E+38 and fits a single, so store accepts it. 1E+39, by contrast,
// keeps its value when parsed and fails in store.
TEST_F(Numbers, HugeExponentGivesTwoToThe127) {
  EXPECT_EQ(support::parse_number("1E5000"), std::ldexp(1.0L, 127));
  EXPECT_EQ(support::parse_number("-1E99999"), -std::ldexp(1.0L, 127));
  EXPECT_EQ(support::number_text(support::store(support::parse_number("1E5000"))), " 1.701412E+38");
}

TEST_F(Numbers, NegativeZeroFromText) {
  const Ext zero = support::parse_number("-abc");
  // An equality check can't tell -0 from 0, so the sign kept from "-abc" is tested directly; the
  // text form drops it.
  EXPECT_TRUE(std::signbit(zero));
  EXPECT_EQ(support::number_text(zero), " 0");
}

TEST_F(Numbers, StoreFailuresKeepTheOldValue) {
  Num rounds = 200;
  // A failure leaves the lambda before the assignment takes place, which is why rounds still holds
  // 200.
  EXPECT_EQ(failure_of([&] { rounds = support::store(support::parse_number("1E+39")); }), 6);
  EXPECT_EQ(rounds, 200);
  EXPECT_EQ(failure_of([&] { rounds = support::store(support::divide(5, 0)); }), 11);
  EXPECT_EQ(failure_of([&] { rounds = support::store(support::divide(0, 0)); }), 11);
  EXPECT_EQ(failure_of([&] { rounds = support::store(NAN); }), 5);
  EXPECT_EQ(rounds, 200);
  // The largest single is fine; a value that rounds past it is not.
  EXPECT_EQ(failure_of([&] { rounds = support::store(3.4028235e38L); }), 0);
  // The limit applies after rounding: 3.4028235E+38 is slightly above the largest single but
  // rounds down to it, while 3.40282357E+38 lies past the half-way point.
  EXPECT_EQ(failure_of([&] { rounds = support::store(3.40282357e38L); }), 6);
}

TEST_F(Numbers, WholeNumbersForCounts) {
  EXPECT_EQ(support::to_whole(2.5), 2);
  EXPECT_EQ(support::to_whole(3.5), 4);
  EXPECT_EQ(support::to_whole(-32768), -32768);
  // Ties go to the even number, so 32767.5 would become 32768, one above the 16-bit range, and
  // fails.
  EXPECT_EQ(failure_of([] { support::to_whole(32767.5); }), 6);
  EXPECT_EQ(failure_of([] { support::to_whole(-32769); }), 6);
}

TEST_F(Numbers, Floor) {
  EXPECT_EQ(support::floor_number(2.7), 2);
  // Flooring goes down, not towards zero.
  EXPECT_EQ(support::floor_number(-0.5), -1);
  EXPECT_EQ(support::floor_number(3), 3);
}

}  // namespace
