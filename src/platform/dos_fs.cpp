#include "dos_fs.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dos_error.h"
#include "dos_names.h"

namespace platform {
namespace {

int open_flags(DosAccess access) {
  switch (access) {
    case DosAccess::Read: return O_RDONLY;
    case DosAccess::Write: return O_WRONLY;
    case DosAccess::ReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

int checked_open(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) throw_errno(errno);
  return fd;
}

[[noreturn]] void refuse_non_file() { throw_dos(DosError::AccessDenied, std::string(not_a_file_cause)); }

// The descriptor of an open made with O_NONBLOCK blocks again: of the flags an open takes, only
// O_APPEND and O_NONBLOCK can be set afterwards, so the status is set outright from the open's.
void blocking_again(int fd, int open_flags) {
  if (::fcntl(fd, F_SETFL, open_flags & O_APPEND) == 0) return;
  const int error = errno;
  ::close(fd);
  throw_errno(error);
}

// The status of what an open gave, which has to be an ordinary file; anything else is closed
// and refused.
struct stat ordinary_status(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse_non_file();
  }
  return st;
}

// Opens what has to be an ordinary file. A pipe would block the open until somebody opened its
// other end, a device would be read or written as if it were a file: the open does not wait
// (O_NONBLOCK, which a pipe without a reader answers with ENXIO) and anything but an ordinary
// file is refused before a byte moves. The descriptor then blocks as usual.
int open_ordinary(const std::string& path, int flags, mode_t mode = 0) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    if (errno == ELOOP) throw_dos(DosError::AccessDenied, "a link, which is never written through");
    if (errno == ENXIO || errno == EISDIR) refuse_non_file();
    throw_errno(errno);
  }
  ordinary_status(fd);
  blocking_again(fd, flags);
  return fd;
}

struct stat stat_of(DosHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) throw_errno(errno);
  return st;
}

// A symbolic link where a file is to be written is taken away, never followed: a planted link
// would carry the writing out of the folder, a dangling one would create its target there.
void remove_link(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw_errno_told(errno);
}

HostPath existing_file(std::string_view dos_name) {
  const HostPath host = resolve_dos_name(dos_name);
  if (!host.exists) throw_dos(DosError::FileNotFound);
  if (host.is_directory) throw_dos(DosError::AccessDenied);
  return host;
}

}  // namespace

// The same refusals as open_ordinary; a file that this open made is writable whatever its mode.
// One look-up of the name when the file is there (an append to it), two when
// it is made, instead of a look for a link, one for the mode and the open.
DosHandle host_open_for_writing(const std::string& path, WriteStart start) {
  const int flags = O_RDWR | O_NOFOLLOW | (start == WriteStart::AtEnd ? O_APPEND : 0);
  // A link that someone puts back after its removal fails the open with ELOOP again; a few
  // more tries outlast a plain race, and a determined one gets the refusal.
  for (int attempt = 0;; ++attempt) {
    bool made = false;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
      made = fd >= 0;
      // Made by someone else in between: opened as theirs on the next turn.
      if (fd < 0 && errno == EEXIST && attempt < 3) continue;
    }
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP) {
        struct stat st {};
        const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (link && attempt < 3) {
          // Taken away, never followed: a planted link would carry the writing out of the
          // folder, a dangling one would create its target there.
          if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw_errno_told(errno);
          continue;
        }
        throw_dos(DosError::AccessDenied, "a link, which is never written through");
      }
      if (error == ENXIO || error == EISDIR) refuse_non_file();
      throw_errno(error);
    }
    const struct stat st = ordinary_status(fd);
    if (!made) {
      // Read-only is the file's own mode, for root too; the file is cut only once it has
      // passed.
      if ((st.st_mode & 0222) == 0) {
        ::close(fd);
        throw_dos(DosError::AccessDenied);
      }
      if (start == WriteStart::Empty && st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        throw_errno(error);
      }
    }
    blocking_again(fd, flags);
    return fd;
  }
}

int host_open_for_reading(const std::string& path) { return open_ordinary(path, O_RDONLY); }

DosHandle dos_open_device(DosDevice device, DosAccess access) {
  if (device == DosDevice::Nul) return checked_open("/dev/null", open_flags(access));
  if (device != DosDevice::Con) throw_dos(DosError::BadUnit);
  const int tty = ::open("/dev/tty", open_flags(access) | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return tty;
  const int copy = ::fcntl(access == DosAccess::Read ? STDIN_FILENO : STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw_errno(errno);
  return copy;
}

DosHandle dos_open(std::string_view dos_name, DosAccess access) {
  if (const auto device = dos_device(dos_name)) return dos_open_device(*device, access);
  const HostPath host = existing_file(dos_name);
  if (access != DosAccess::Read && host_read_only(host.path)) throw_dos(DosError::AccessDenied);
  // Writing goes to the folder's own file, never through a link to another one.
  return open_ordinary(host.path, open_flags(access) | (access == DosAccess::Read ? 0 : O_NOFOLLOW));
}

DosHandle dos_create(std::string_view dos_name) {
  if (const auto device = dos_device(dos_name)) return dos_open_device(*device, DosAccess::Write);
  const HostPath host = resolve_dos_name(dos_name);
  if (host.is_directory) throw_dos(DosError::AccessDenied);
  return host_open_for_writing(host.path, WriteStart::Empty);
}

void dos_close(DosHandle handle) {
  // Some file systems report a write that did not reach the disk only here.
  if (::close(handle) != 0 && errno != EINTR) throw_errno_told(errno);
}

std::size_t dos_read(DosHandle handle, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(handle, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw_errno(errno);
  }
}

std::size_t dos_write(DosHandle handle, const void* data, std::size_t size) {
  std::size_t done = 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (done < size) {
    const ssize_t put = ::write(handle, bytes + done, size - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // A full disk (or a file past the size this process may write) and every other failure:
    // what this call wrote is not counted, so the caller goes on from where it stood.
    throw_errno_told(put < 0 ? errno : ENOSPC);
  }
  return done;
}

void dos_seek(DosHandle handle, std::uint32_t offset) {
  if (dos_is_device(handle)) return;
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) throw_errno(errno);
}

void dos_truncate(DosHandle handle, std::uint32_t length) {
  if (dos_is_device(handle)) return;
  if (::ftruncate(handle, static_cast<off_t>(length)) != 0) throw_errno_told(errno);
}

std::uint32_t dos_file_length(DosHandle handle) { return static_cast<std::uint32_t>(stat_of(handle).st_size); }

bool dos_is_device(DosHandle handle) { return S_ISCHR(stat_of(handle).st_mode); }

bool dos_device_at_end(DosHandle handle) {
  const struct stat st = stat_of(handle);
  struct stat null_st {};
  if (::stat("/dev/null", &null_st) != 0) return false;
  return S_ISCHR(st.st_mode) && st.st_rdev == null_st.st_rdev;
}

void dos_delete(std::string_view dos_name) {
  const HostPath host = existing_file(dos_name);
  if (host_read_only(host.path)) throw_dos(DosError::AccessDenied);
  if (::unlink(host.path.c_str()) != 0) throw_errno(errno);
}

void dos_rename(std::string_view old_name, std::string_view new_name) {
  const HostPath from = existing_file(old_name);
  const HostPath to = resolve_dos_name(new_name);
  if (to.exists) throw_dos(DosError::AccessDenied);
  if (::renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE) != 0) {
    throw_errno(errno);
  }
}

namespace {

// "folder/name" gives "folder/.name", in the same folder and hidden.
std::string hidden_beside(const std::string& path) {
  const std::size_t start = path.rfind('/') + 1;  // 0 without a folder part
  return path.substr(0, start) + "." + path.substr(start);
}

// A fresh file beside the target, under a hidden name that no other file has; -1 when the
// folder takes no new file.
int create_fresh_beside(const std::string& target, std::string& fresh_path, mode_t mode) {
  static unsigned counter = 0;
  const std::string hidden = hidden_beside(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned tag = static_cast<unsigned>(::getpid()) * 2654435761U + ++counter * 40503U +
                         static_cast<unsigned>(::time(nullptr));
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", tag);
    fresh_path = hidden + suffix;
    const int fd = ::open(fresh_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno == EEXIST || errno == EINTR) continue;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return -1;
    throw_errno(errno);
  }
  return -1;
}

// Whether the file open on fd is the one that path names now.
bool still_named(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

DosReplacement dos_begin_replacement(std::string_view dos_name) {
  const HostPath host = resolve_dos_name(dos_name);
  if (host.is_directory) throw_dos(DosError::AccessDenied);
  DosReplacement replacement;
  replacement.target_path = host.path;
  struct stat st {};
  const bool exists = ::stat(host.path.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) refuse_non_file();
    if ((st.st_mode & 0222) == 0) throw_dos(DosError::AccessDenied);
    if (char* real = ::realpath(host.path.c_str(), nullptr)) {
      replacement.target_path = real;
      std::free(real);
    }
  }
  struct stat link {};
  const bool dangling_link = !exists && ::lstat(host.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  const bool keeps_identity = exists && (st.st_nlink > 1 || st.st_uid != ::geteuid());
  if (!dangling_link && !keeps_identity) {
    // A new file gets the mode that a file created here would get; a replacement the old one's.
    const int fd = create_fresh_beside(replacement.target_path, replacement.fresh_path, exists ? 0600 : 0666);
    if (fd >= 0) {
      if (exists) ::fchmod(fd, st.st_mode & 07777);
      replacement.handle = fd;
      return replacement;
    }
    replacement.fresh_path.clear();
  }
  // In place, and not emptied first: the file is cut where the writing ends.
  replacement.handle = open_ordinary(replacement.target_path, O_WRONLY | O_CREAT, 0666);
  return replacement;
}

void dos_finish_replacement(const DosReplacement& replacement) {
  if (::fsync(replacement.handle) != 0 && errno != EINVAL) {
    const int error = errno;
    dos_abandon_replacement(replacement);
    throw_errno_told(error);
  }
  dos_close(replacement.handle);
  if (replacement.fresh_path.empty()) return;
  if (::rename(replacement.fresh_path.c_str(), replacement.target_path.c_str()) != 0) {
    const int error = errno;
    ::unlink(replacement.fresh_path.c_str());
    throw_errno(error);
  }
}

void dos_abandon_replacement(const DosReplacement& replacement) noexcept {
  ::close(replacement.handle);
  if (!replacement.fresh_path.empty()) ::unlink(replacement.fresh_path.c_str());
}

std::optional<DosHandle> dos_take_lock(std::string_view dos_name) {
  const std::string path = resolve_dos_name(dos_name).path;
  // A holder deletes the file as it lets go; whoever opened that file just before must not
  // count a lock on it, so the lock only counts on the file that the name still names.
  for (;;) {
    remove_link(path);
    const int fd = open_ordinary(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) return std::nullopt;
      if (error == EINTR) continue;
      throw_errno(error);
    }
    if (!still_named(fd, path)) {
      ::close(fd);
      continue;
    }
    // The children of the run inherit the descriptor, so the folder stays locked while any of
    // them lives, even when this process was killed before them.
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    return fd;
  }
}

void dos_release_lock(DosHandle handle, std::string_view dos_name) noexcept {
  try {
    // Only the file this lock is on: one that someone put in its place belongs to them.
    const std::string path = resolve_dos_name(dos_name).path;
    if (still_named(handle, path)) ::unlink(path.c_str());
  } catch (const DosFault&) {
    // The folder went away under the run; the lock goes with the descriptor all the same.
  }
  ::close(handle);
}

}  // namespace platform
