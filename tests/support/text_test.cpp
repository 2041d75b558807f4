/*
 * Checks the text helpers of support: searching, cutting, changing case, trimming, comparing and
 * keeping to the length limit. Positions count from 1, and counts are numbers that get rounded
 * first. Arguments outside the allowed range fail with a code that failure_of returns, while
 * ranges reaching past the end of a text are simply cut.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include "common/failure_probe.h"

namespace {

using test::failure_of;

// An empty search text is found at the start position, unless that lies past the end or the text
// itself is empty. The result counts from the beginning of the text: from 3, "bc" in "abcabc" is
// found at 5.
TEST(Text, FindText) {
  EXPECT_EQ(support::find_text(1, "abc", ""), 1);
  EXPECT_EQ(support::find_text(4, "abc", ""), 0);
  EXPECT_EQ(support::find_text(1, "", "a"), 0);
  EXPECT_EQ(support::find_text(1, "", ""), 0);
  EXPECT_EQ(support::find_text(3, "abcabc", "bc"), 5);
  EXPECT_EQ(support::find_text(1, "ab", "abc"), 0);
  EXPECT_EQ(support::find_text(1, "x scores 12", "scores "), 3);
  EXPECT_EQ(support::find_text(1, "ABC", "b"), 0);
  EXPECT_EQ(failure_of([] { support::find_text(0, "abc", "a"); }), 5);
}

TEST(Text, MidAndLeft) {
  EXPECT_EQ(failure_of([] { support::mid_text("abc", 0); }), 5);
  EXPECT_EQ(support::mid_text("abc", 4), "");
  EXPECT_EQ(support::mid_text("abc", 2, 6), "bc");
  EXPECT_EQ(support::mid_text("abc", 2), "bc");
  // The negative length fails even though the start already lies past the end, where a valid
  // length has nothing to cut.
  EXPECT_EQ(failure_of([] { support::mid_text("abc", 5, -1); }), 5);
  EXPECT_EQ(support::left_text("abc", 0), "");
  EXPECT_EQ(support::left_text("abc", 9), "abc");
  EXPECT_EQ(support::left_text("abc", 1.5), "ab");  // counts round to nearest, ties to even
  EXPECT_EQ(failure_of([] { support::left_text("abc", -1); }), 5);
  // 40000 does not fit a 16-bit count and gives 6, before it could be cut to the text's length.
  EXPECT_EQ(failure_of([] { support::left_text("abc", 40000); }), 6);
}

TEST(Text, UpperCaseKnowsSevenAccentedLetters) {
  EXPECT_EQ(support::upper_case("abc xyz"), "ABC XYZ");
  EXPECT_EQ(support::upper_case("\x81\x82\x84\x86\x87\x94\xA4"), "\x9A\x90\x8E\x8F\x80\x99\xA5");
  // A byte without an upper-case partner in the set comes back unchanged.
  EXPECT_EQ(support::upper_case("\x85"), "\x85");
  EXPECT_EQ(support::upper_case(""), "");
}

// A tab stops the trimming, so " x \t " loses just its last blank.
TEST(Text, TrimOnlyBlanks) {
  EXPECT_EQ(support::trim_left("\t x"), "\t x");
  EXPECT_EQ(support::trim_left("   x "), "x ");
  EXPECT_EQ(support::trim_right(" x \t "), " x \t");
  EXPECT_EQ(support::trim_left("    "), "");
  EXPECT_EQ(support::trim_right("    "), "");
}

TEST(Text, CompareIsExact) {
  EXPECT_FALSE(support::compare_text("abc", "abc "));
  EXPECT_FALSE(support::compare_text("PMARS", "pmars"));
  EXPECT_TRUE(support::compare_text("Fixed", "Fixed"));
}

TEST(Text, LengthLimits) {
  const std::string longest(support::max_text_length, 'x');
  EXPECT_EQ(failure_of([&] { support::concat_text(longest, "y"); }), 15);
  // One character dropped and one added makes exactly the limit, which is still allowed.
  EXPECT_EQ(support::concat_text(longest.substr(1), "y").size(), support::max_text_length);
  EXPECT_EQ(support::spaces(0), "");
  EXPECT_EQ(support::spaces(3), "   ");
  EXPECT_EQ(failure_of([] { support::spaces(-1); }), 15);
  EXPECT_EQ(failure_of([] { support::spaces(32751); }), 15);
}

}  // namespace
