// DOS error numbers, as the DOS services of the box report them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

enum class DosError : std::uint16_t {
  None = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  ArenaTrashed = 7,
  NotEnoughMemory = 8,
  InvalidBlock = 9,
  BadEnvironment = 10,
  BadFormat = 11,
  InvalidAccess = 12,
  InvalidData = 13,
  InvalidDrive = 15,
  CurrentDirectory = 16,
  NotSameDevice = 17,
  NoMoreFiles = 18,
  WriteProtect = 19,
  BadUnit = 20,
  NotReady = 21,
  BadCommand = 22,
  Crc = 23,
  Seek = 25,
  NotDosDisk = 26,
  SectorNotFound = 27,
  OutOfPaper = 28,
  WriteFault = 29,
  ReadFault = 30,
  GeneralFailure = 31,
  SharingViolation = 32,
  LockViolation = 33,
  FileExists = 80,
};

// What a failing DOS service throws. The support layer turns it into a failure code. Where
// the user has to learn why (a disk that filled up, a pipe where a file was expected), the
// cause says so in words; it is empty for the failures a program expects and handles quietly
// (a file that is not there).
struct DosFault {
  DosError error = DosError::None;
  std::string cause;
};

// The one place where Linux errors become DOS error numbers.
DosError dos_error_from_errno(int linux_errno);

[[noreturn]] void throw_errno(int linux_errno);
// The same with the system's words for the error as the cause.
[[noreturn]] void throw_errno_told(int linux_errno);
[[noreturn]] inline void throw_dos(DosError error, std::string cause = {}) { throw DosFault{error, std::move(cause)}; }

// The cause given for a name that is a pipe, a device or a folder where a file has to be.
inline constexpr std::string_view not_a_file_cause = "not an ordinary file";

}  // namespace platform
