#include "headless/door.h"

#include <array>
#include <utility>

namespace headless {

std::string_view failure_meaning(int code) {
  static constexpr std::array<std::pair<int, std::string_view>, 25> meanings = {{
      {5, "improper call"},
      {6, "number out of range"},
      {7, "out of memory"},
      {11, "division by zero"},
      {15, "text too long"},
      {27, "printer out of paper"},
      {51, "unexpected failure"},
      {52, "file number not open"},
      {53, "file not found"},
      {54, "operation not allowed for the file"},
      {55, "file number already open"},
      {57, "device input or output error"},
      {58, "new name already exists"},
      {61, "disk full"},
      {62, "read past the end"},
      {64, "bad file name"},
      {67, "too many open files"},
      {68, "device unavailable"},
      {70, "permission denied"},
      {71, "disk not ready"},
      {72, "disk media error"},
      {74, "rename across drives"},
      {75, "path or file access error"},
      {76, "path not found"},
      {242, "memory control damaged"},
  }};
  for (const auto& [number, meaning] : meanings) {
    if (number == code) return meaning;
  }
  return "failure";
}

}  // namespace headless
