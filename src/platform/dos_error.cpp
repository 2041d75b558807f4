/*
 * Folds Linux error numbers into the smaller DOS set and throws the result as a DosFault; both
 * throwing functions use the one switch and differ only in whether the cause carries the system's
 * text.
 */
#include "dos_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

DosError dos_error_from_errno(int linux_errno) {
  switch (linux_errno) {
    case ENOENT: return DosError::FileNotFound;
    case ENOTDIR: return DosError::PathNotFound;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    // EEXIST joins this group and does not become FileExists, so the number alone cannot tell a
    // taken name from a missing permission.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY: return DosError::AccessDenied;
    case EBADF: return DosError::InvalidHandle;
    case ENOMEM: return DosError::NotEnoughMemory;
    case EROFS: return DosError::WriteProtect;
    case EXDEV: return DosError::NotSameDevice;
    case ENXIO:
    case ENODEV: return DosError::BadUnit;
    case EIO: return DosError::GeneralFailure;
    case ENOSPC:
    case EFBIG: return DosError::WriteFault;
    case ENAMETOOLONG:
    case EINVAL: return DosError::InvalidAccess;
    case ENOEXEC: return DosError::BadFormat;
    case E2BIG: return DosError::BadEnvironment;
    // An errno without a case, such as ELOOP, comes out the same as EIO.
    default: return DosError::GeneralFailure;
  }
}

void throw_errno(int linux_errno) { throw DosFault{dos_error_from_errno(linux_errno), {}}; }

void throw_errno_told(int linux_errno) {
  throw DosFault{dos_error_from_errno(linux_errno), std::strerror(linux_errno)};
}

}  // namespace platform
