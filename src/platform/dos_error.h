// DOS error numbers, as the DOS services of the box report them.
#pragma once

#include <cstdint>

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

// What a failing DOS service throws. The support layer turns it into a failure code.
struct DosFault {
  DosError error = DosError::None;
};

// The one place where Linux errors become DOS error numbers.
DosError dos_error_from_errno(int linux_errno);

[[noreturn]] void throw_errno(int linux_errno);
[[noreturn]] inline void throw_dos(DosError error) { throw DosFault{error}; }

}  // namespace platform
