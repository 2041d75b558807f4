// The score text a report line should show, worked out apart from the program for the end to
// end suites to check it against.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace e2e {

// Points over battles, scaled to 100 rounds and cut to hundredths, as the report shows them.
inline std::string score_text(long double points, int battles, int rounds) {
  const long double score = std::floor(points / battles * (100.0L / rounds) * 100) / 100;
  char text[16];
  std::snprintf(text, sizeof text, "%06.2f", static_cast<double>(static_cast<float>(score)));
  return text;
}

}  // namespace e2e
