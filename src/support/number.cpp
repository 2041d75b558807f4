/*
 * Turns numbers into text and back, and guards the steps where a result can leave its range.
 * Values are worked out in Ext, and store narrows them to Num, raising a failure for what does not
 * fit. Printing goes from number_text through body_text, which rounds decimal digits itself and
 * picks plain or exponent form. parse_number takes any text, stops at the first character that
 * does not fit and does not raise a failure.
 */
#include "number.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "failure.h"

namespace support {
namespace {

constexpr int max_exponent = 9999;
constexpr int huge_power = 4933;  // beyond the extended range either way
constexpr int mantissa_digits = 18;

int significant_digits(NumberForm form) { return form == NumberForm::Double ? 15 : 7; }

// The decimal digits of |value| rounded to 18 significant digits, and the position of the
// point: |value| = 0.d1d2...d18 x 10^exponent.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// The format gives one digit before the point and 17 after, so there are always 18. The exponent
// grows by one because the point moves in front of the first digit: 12.5 prints as 1.25...e+01 and
// gives 125... with exponent 2. The value must be finite, as number_text checks, or there would be
// no 'e' to stop at.
Decimal eighteen_digits(Ext magnitude) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17Le", magnitude);
  Decimal d;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits += *p;
  }
  d.exponent = std::atoi(p + 1) + 1;
  return d;
}

std::string exponent_form(const std::string& digits, int exponent) {
  std::string body(1, digits[0]);
  if (digits.size() > 1) body += "." + digits.substr(1);
  body += exponent < 0 ? "E-" : "E+";
  body += std::to_string(exponent < 0 ? -exponent : exponent);
  return body;
}

// n must be below 18, since digit n decides the rounding, half up. With n = 7, 12345678 keeps
// 1234568 with exponent 8, and as 8 is more than 7 it prints as 1.234568E+7. 0.05 keeps 5 with
// exponent -1, needs two decimals and prints as .05.
std::string body_text(Ext magnitude, int n) {
  if (magnitude == 0) return "0";
  Decimal d = eighteen_digits(magnitude);
  std::string kept = d.digits.substr(0, static_cast<std::size_t>(n));
  if (d.digits[static_cast<std::size_t>(n)] >= '5') {
    int i = n - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
    // Every kept digit was a 9: with n = 7, 9999999.6 turns to 1000000 with exponent 8 and prints
    // as 1E+7.
    if (i < 0) {
      kept = "1" + std::string(static_cast<std::size_t>(n - 1), '0');
      ++d.exponent;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int k = static_cast<int>(kept.size());
  const int e = d.exponent;
  if (e >= k) {
    if (e > n) return exponent_form(kept, e - 1);
    return kept + std::string(static_cast<std::size_t>(e - k), '0');
  }
  const int fraction = k - e;
  if (fraction > n) return exponent_form(kept, e - 1);
  if (e >= 1) return kept.substr(0, static_cast<std::size_t>(e)) + "." + kept.substr(static_cast<std::size_t>(e));
  return "." + std::string(static_cast<std::size_t>(-e), '0') + kept;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `pos` is just after the '&'. With no base letter the digits are octal, so &10 is 8. Values from
// 32768 up wrap to negative as 16-bit integers do: &H8000 is -32768 and &HFFFF is -1. More than
// 65535, or no digit at all, gives 0.
Ext parse_radix(std::string_view text, std::size_t pos) {
  unsigned base = 8;
  if (pos < text.size()) {
    const char c = static_cast<char>(text[pos] >= 'a' && text[pos] <= 'z' ? text[pos] - 32 : text[pos]);
    if (c == 'H') {
      base = 16;
      ++pos;
    } else if (c == 'O' || c == 'Q') {
      ++pos;
    } else if (c == 'B') {
      base = 2;
      ++pos;
    }
  }
  unsigned long value = 0;
  bool any = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    unsigned digit = 0;
    if (is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (digit >= base) break;
    any = true;
    value = value * base + digit;
    if (value > 65535) return 0;
  }
  if (!any) return 0;
  return value >= 32768 ? static_cast<Ext>(static_cast<long>(value) - 65536) : static_cast<Ext>(value);
}

}  // namespace

Num store(Ext value) {
  if (std::isnan(value)) raise_failure(FailureCode::ImproperCall);
  const Num single = static_cast<Num>(value);
  // Tested after the narrowing, because a value that is finite in Ext can become infinite in Num.
  if (std::isinf(single)) raise_failure(FailureCode::OutOfRange);
  return single;
}

Ext divide(Ext dividend, Ext divisor) {
  // Comes first, so that 0 / 0 is a division by zero and not an improper call.
  if (divisor == 0) raise_failure(FailureCode::DivisionByZero);
  const Ext quotient = dividend / divisor;
  if (std::isinf(quotient)) raise_failure(FailureCode::OutOfRange);
  if (std::isnan(quotient)) raise_failure(FailureCode::ImproperCall);
  return quotient;
}

int to_whole(Ext value) {
  if (std::isnan(value)) raise_failure(FailureCode::ImproperCall);
  const Ext rounded = std::nearbyintl(value);
  // The range is tested after rounding, which by default takes halves to the even number: 2.5
  // gives 2, 32767.4 passes as 32767, and 32767.5 becomes 32768 and fails.
  if (rounded < -32768 || rounded > 32767) raise_failure(FailureCode::OutOfRange);
  return static_cast<int>(rounded);
}

std::string number_text(Ext value, NumberForm form) {
  if (!std::isfinite(value)) raise_failure(FailureCode::OutOfRange);
  // A positive number gets a blank where the minus would stand, and so does negative zero.
  const std::string sign = std::signbit(value) && value != 0 ? "-" : " ";
  return sign + body_text(std::fabs(value), significant_digits(form));
}

std::string render_number(Num value) { return number_text(value) + " "; }

Ext parse_number(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  if (pos < text.size() && text[pos] == '&') return parse_radix(text, pos + 1);

  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  unsigned long long mantissa = 0;
  int counted = 0;       // significant digits taken into the mantissa
  int significant = 0;   // significant digits seen
  int before_point = 0;  // significant digits before the point
  int zeros_after_point = 0;
  bool any_digit = false;
  bool seen_point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.') {
      if (seen_point) break;
      seen_point = true;
      continue;
    }
    if (!is_digit(c)) break;
    any_digit = true;
    if (c == '0' && significant == 0) {
      if (seen_point) ++zeros_after_point;
      continue;
    }
    ++significant;
    if (!seen_point) ++before_point;
    // Digits after the 18th are dropped so the mantissa cannot overflow, but those before the
    // point still count in before_point: a 20-digit whole number ends with a scale of 2.
    if (counted < mantissa_digits) {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++counted;
    }
  }
  int exponent = 0;
  if (any_digit && pos < text.size() &&
      (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    ++pos;
    bool exponent_negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      exponent_negative = text[pos] == '-';
      ++pos;
    }
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
      // The cap keeps a long run of exponent digits from overflowing the int.
      exponent = std::min(exponent * 10 + (text[pos] - '0'), max_exponent);
    }
    if (exponent_negative) exponent = -exponent;
  }
  const Ext sign = negative ? -1.0L : 1.0L;
  if (significant == 0) return sign * 0.0L;
  // q is where the point lies, counted from the first significant digit. "12.5" has q = 2 and
  // three digits, so the scale is -1 and the result 125 / 10. "0.0025" has q = -2 and two digits,
  // so the scale is -4 and the result 25 / 10000.
  const int q = before_point > 0 ? before_point : -zeros_after_point;
  const int power = q + exponent;
  // Too large a power gives 2^127 with its sign instead of a failure, and too small a one gives
  // zero.
  if (power >= huge_power) return sign * std::ldexp(1.0L, 127);
  if (power <= -huge_power) return sign * 0.0L;
  const int scale = power - counted;
  const Ext m = static_cast<Ext>(mantissa);
  if (scale >= 0) return sign * (m * std::pow(10.0L, static_cast<Ext>(scale)));
  // Divides by a positive power because negative powers of ten have no exact binary form and would
  // add an error of their own.
  return sign * (m / std::pow(10.0L, static_cast<Ext>(-scale)));
}

Ext floor_number(Ext value) { return std::floor(value); }

}  // namespace support
