// Byte strings a terminal sends, and the keys the console gets from them.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

using Clock = KeyDecoder::Clock;
using std::chrono::milliseconds;

std::string k(unsigned char scan_code) { return scan_key(scan_code); }
std::string c(char ch) { return std::string(1, ch); }
std::string b(unsigned char byte) { return std::string(1, static_cast<char>(byte)); }

// Feeds all bytes at once and takes keys, first before and then after the lone-Esc timeout.
std::vector<std::string> keys_of(const std::string& bytes) {
  KeyDecoder decoder;
  const Clock::time_point t0{};
  decoder.feed(bytes, t0);
  std::vector<std::string> keys;
  while (auto key = decoder.next_key(t0)) keys.push_back(*key);
  while (auto key = decoder.next_key(t0 + lone_esc_timeout)) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

// What a failing case shows for its parameter.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderTable, GivesTheKeys) {
  const Case& test = GetParam();
  EXPECT_EQ(keys_of(test.bytes), test.keys) << test.name;
}

const Case cases[] = {
    {"plain letters", "aB3", {c('a'), c('B'), c('3')}},
    {"enter is CR", "\r", {c('\r')}},
    {"line feed stays itself", "\n", {c('\n')}},
    {"backspace key sends DEL", "\x7f", {c('\b')}},
    {"ctrl-h is backspace too", "\b", {c('\b')}},
    {"ctrl-c is code 3", "\x03", {b(3)}},
    {"tab", "\t", {c('\t')}},
    {"lone esc", "\x1b", {c('\x1b')}},
    {"two escs", "\x1b\x1b", {c('\x1b'), c('\x1b')}},
    {"esc then a digit", "\x1b" "1", {c('\x1b'), c('1')}},
    {"up", "\x1b[A", {k(0x48)}},
    {"down", "\x1b[B", {k(0x50)}},
    {"right", "\x1b[C", {k(0x4D)}},
    {"left", "\x1b[D", {k(0x4B)}},
    {"application up", "\x1bOA", {k(0x48)}},
    {"application left", "\x1bOD", {k(0x4B)}},
    {"home", "\x1b[H", {k(0x47)}},
    {"end", "\x1b[F", {k(0x4F)}},
    {"home ss3", "\x1bOH", {k(0x47)}},
    {"end ss3", "\x1bOF", {k(0x4F)}},
    {"home vt220", "\x1b[1~", {k(0x47)}},
    {"end vt220", "\x1b[4~", {k(0x4F)}},
    {"home rxvt", "\x1b[7~", {k(0x47)}},
    {"end rxvt", "\x1b[8~", {k(0x4F)}},
    {"insert", "\x1b[2~", {k(0x52)}},
    {"delete", "\x1b[3~", {k(0x53)}},
    {"page up", "\x1b[5~", {k(0x49)}},
    {"page down", "\x1b[6~", {k(0x51)}},
    {"f1 ss3", "\x1bOP", {k(0x3B)}},
    {"f2 ss3", "\x1bOQ", {k(0x3C)}},
    {"f3 ss3", "\x1bOR", {k(0x3D)}},
    {"f4 ss3", "\x1bOS", {k(0x3E)}},
    {"f1 vt220", "\x1b[11~", {k(0x3B)}},
    {"f5", "\x1b[15~", {k(0x3F)}},
    {"f6", "\x1b[17~", {k(0x40)}},
    {"f7", "\x1b[18~", {k(0x41)}},
    {"f8", "\x1b[19~", {k(0x42)}},
    {"f9", "\x1b[20~", {k(0x43)}},
    {"f10", "\x1b[21~", {k(0x44)}},
    {"f11", "\x1b[23~", {k(0x85)}},
    {"f12", "\x1b[24~", {k(0x86)}},
    {"linux console f1", "\x1b[[A", {k(0x3B)}},
    {"linux console f5", "\x1b[[E", {k(0x3F)}},
    {"ctrl-up counts as up", "\x1b[1;5A", {k(0x48)}},
    {"shift-delete counts as delete", "\x1b[3;2~", {k(0x53)}},
    {"shift-f1 counts as f1", "\x1b[1;2P", {k(0x3B)}},
    {"shift-tab", "\x1b[Z", {k(0x0F)}},
    {"unknown csi is dropped", "\x1b[99~x", {c('x')}},
    {"unknown csi final is dropped", "\x1b[5uy", {c('y')}},
    {"alt-a", "\x1b" "a", {k(0x1E)}},
    {"alt-x", "\x1bx", {k(0x2D)}},
    {"alt-shift-q", "\x1bQ", {k(0x10)}},
    {"alt-m", "\x1bm", {k(0x32)}},
    {"alt-o alone", "\x1bO", {k(0x18)}},
    {"esc cut short after the bracket", "\x1b[", {}},
    {"keys in a row", "1\x1b[A2\x7f\r", {c('1'), k(0x48), c('2'), c('\b'), c('\r')}},
    {"a umlaut is 0x84", "\xc3\xa4", {b(0x84)}},
    {"e acute is 0x82", "\xc3\xa9", {b(0x82)}},
    {"pound sign is 0x9c", "\xc2\xa3", {b(0x9C)}},
    {"box corner is 0xc9", "\xe2\x95\x94", {b(0xC9)}},
    {"smiling face is 1", "\xe2\x98\xba", {b(1)}},
    {"euro sign is not in 437", "\xe2\x82\xac" "a", {c('a')}},
    {"emoji is not in 437", "\xf0\x9f\x98\x80" "b", {c('b')}},
    {"stray continuation byte", "\x80" "c", {c('c')}},
    {"broken sequence", "\xc3" "d", {c('d')}},
    {"cut-short character", "\xe2\x95", {}},
    {"music note glyph is 13", "\xe2\x99\xaa", {b(13)}},
    {"house glyph is 127", "\xe2\x8c\x82", {b(127)}},
    {"overlong slash", "\xc0\xaf" "e", {c('e')}},
};

INSTANTIATE_TEST_SUITE_P(Bytes, DecoderTable, ::testing::ValuesIn(cases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

TEST(KeyDecoder, LoneEscWaitsForItsTimeout) {
  KeyDecoder decoder;
  const Clock::time_point t0{};
  decoder.feed("\x1b", t0);
  EXPECT_EQ(decoder.next_key(t0), std::nullopt);
  EXPECT_EQ(decoder.deadline(), t0 + lone_esc_timeout);
  EXPECT_EQ(decoder.next_key(t0 + lone_esc_timeout - milliseconds{1}), std::nullopt);
  EXPECT_EQ(decoder.next_key(t0 + lone_esc_timeout), c('\x1b'));
  EXPECT_FALSE(decoder.holds_bytes());
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoder, SequenceArrivingInPiecesIsOneKey) {
  KeyDecoder decoder;
  const Clock::time_point t0{};
  decoder.feed("\x1b", t0);
  EXPECT_EQ(decoder.next_key(t0 + milliseconds{10}), std::nullopt);
  decoder.feed("[", t0 + milliseconds{20});
  EXPECT_EQ(decoder.next_key(t0 + milliseconds{30}), std::nullopt);
  decoder.feed("D", t0 + milliseconds{60});
  EXPECT_EQ(decoder.next_key(t0 + milliseconds{60}), k(0x4B));
}

TEST(KeyDecoder, TimeoutCountsFromTheLastByte) {
  KeyDecoder decoder;
  const Clock::time_point t0{};
  decoder.feed("\x1b", t0);
  decoder.feed("[", t0 + milliseconds{40});
  EXPECT_EQ(decoder.deadline(), t0 + milliseconds{40} + lone_esc_timeout);
  EXPECT_EQ(decoder.next_key(t0 + milliseconds{60}), std::nullopt);
}

TEST(KeyDecoder, KeysBehindAnEscapeSequenceWait) {
  KeyDecoder decoder;
  const Clock::time_point t0{};
  decoder.feed("\x1b[Bx", t0);
  EXPECT_EQ(decoder.next_key(t0), k(0x50));
  EXPECT_TRUE(decoder.holds_bytes());
  EXPECT_EQ(decoder.next_key(t0), c('x'));
  EXPECT_EQ(decoder.next_key(t0), std::nullopt);
}

TEST(KeyDecoder, ClearForgetsWaitingBytes) {
  KeyDecoder decoder;
  decoder.feed("ab", Clock::time_point{});
  decoder.clear();
  EXPECT_EQ(decoder.next_key(Clock::time_point{}), std::nullopt);
}

TEST(DecodeFirst, TellsHowManyBytesTheKeyTook) {
  const DecodeStep step = decode_first("\x1b[21~rest", false);
  EXPECT_EQ(step.kind, Decoded::Key);
  EXPECT_EQ(step.key, k(0x44));
  EXPECT_EQ(step.length, 5u);
  EXPECT_EQ(decode_first("\x1b[2", false).kind, Decoded::Incomplete);
  EXPECT_EQ(decode_first("\xc3", false).kind, Decoded::Incomplete);
}

TEST(LetterScanCodes, FollowThePcKeyboard) {
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const unsigned char first_codes[] = {0x10, 0x1E, 0x2C};  // the first letter of each row
  EXPECT_EQ(letter_scan_code('Q'), first_codes[0]);
  EXPECT_EQ(letter_scan_code('a'), first_codes[1]);
  EXPECT_EQ(letter_scan_code('Z'), first_codes[2]);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(letter_scan_code(letters[i]), 0x10 + i) << letters[i];
  for (std::size_t i = 10; i < 19; ++i) EXPECT_EQ(letter_scan_code(letters[i]), 0x1E + i - 10) << letters[i];
  for (std::size_t i = 19; i < 26; ++i) EXPECT_EQ(letter_scan_code(letters[i]), 0x2C + i - 19) << letters[i];
  EXPECT_EQ(letter_scan_code('1'), std::nullopt);
}

}  // namespace
}  // namespace platform
