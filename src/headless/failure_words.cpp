/*
 * Puts a failure code into a few words by searching a fixed table of code and text pairs, for
 * messages that show the number and its meaning together.
 */
#include "headless/door.h"

#include "support/failure.h"

#include <array>
#include <utility>

namespace headless {

std::string_view failure_meaning(int code) {
  using Code = support::FailureCode;
  // The size is written out and has to follow the list: one entry too many does not compile, while
  // a missing one would leave a pair of code 0 and empty text at the end. The texts are literals,
  // so the returned view stays valid after the call.
  static constexpr std::array<std::pair<Code, std::string_view>, 25> meanings = {{
      {Code::ImproperCall, "improper call"},
      {Code::OutOfRange, "number out of range"},
      {Code::OutOfMemory, "out of memory"},
      {Code::DivisionByZero, "division by zero"},
      {Code::TextTooLong, "text too long"},
      {Code::OutOfPaper, "printer out of paper"},
      {Code::UnexpectedDos, "unexpected failure"},
      {Code::FileNotOpen, "file number not open"},
      {Code::FileNotFound, "file not found"},
      {Code::WrongFileMode, "operation not allowed for the file"},
      {Code::FileAlreadyOpen, "file number already open"},
      {Code::DeviceIo, "device input or output error"},
      {Code::NameExists, "new name already exists"},
      {Code::DiskFull, "disk full"},
      {Code::PastEnd, "read past the end"},
      {Code::BadFileName, "bad file name"},
      {Code::TooManyFiles, "too many open files"},
      {Code::DeviceUnavailable, "device unavailable"},
      {Code::PermissionDenied, "permission denied"},
      {Code::DiskNotReady, "disk not ready"},
      {Code::DiskMedia, "disk media error"},
      {Code::AcrossDrives, "rename across drives"},
      {Code::AccessError, "path or file access error"},
      {Code::PathNotFound, "path not found"},
      {Code::MemoryDamaged, "memory control damaged"},
  }};
  for (const auto& [number, meaning] : meanings) {
    if (support::code_number(number) == code) return meaning;
  }
  // A code outside the table still gets a word, so callers can put the result straight into a
  // sentence.
  return "failure";
}

}  // namespace headless
