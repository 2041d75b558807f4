#include "dos_fs.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos_error.h"
#include "dos_names.h"

namespace platform {
namespace {

const char* device_path(DosDevice device) {
  switch (device) {
    case DosDevice::Nul: return "/dev/null";
    case DosDevice::Con: return "/dev/tty";
    default: return nullptr;
  }
}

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

struct stat stat_of(DosHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) throw_errno(errno);
  return st;
}

HostPath existing_file(std::string_view dos_name) {
  const HostPath host = resolve_dos_name(dos_name);
  if (!host.exists) throw_dos(DosError::FileNotFound);
  if (host.is_directory) throw_dos(DosError::AccessDenied);
  return host;
}

}  // namespace

DosHandle dos_open(std::string_view dos_name, DosAccess access) {
  if (const auto device = dos_device(dos_name)) {
    const char* path = device_path(*device);
    if (path == nullptr) throw_dos(DosError::BadUnit);
    return checked_open(path, open_flags(access));
  }
  const HostPath host = existing_file(dos_name);
  if (access != DosAccess::Read && host_read_only(host.path)) throw_dos(DosError::AccessDenied);
  return checked_open(host.path, open_flags(access));
}

DosHandle dos_create(std::string_view dos_name) {
  if (const auto device = dos_device(dos_name)) {
    const char* path = device_path(*device);
    if (path == nullptr) throw_dos(DosError::BadUnit);
    return checked_open(path, O_WRONLY);
  }
  const HostPath host = resolve_dos_name(dos_name);
  if (host.is_directory) throw_dos(DosError::AccessDenied);
  if (host.exists && host_read_only(host.path)) throw_dos(DosError::AccessDenied);
  return checked_open(host.path, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

void dos_close(DosHandle handle) {
  if (::close(handle) != 0 && errno != EINTR) throw_errno(errno);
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
    if (put < 0 && errno != ENOSPC && errno != EFBIG) throw_errno(errno);
    break;  // a full disk: the caller sees the short count
  }
  return done;
}

void dos_seek(DosHandle handle, std::uint32_t offset) {
  if (dos_is_device(handle)) return;
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) throw_errno(errno);
}

void dos_truncate(DosHandle handle, std::uint32_t length) {
  if (dos_is_device(handle)) return;
  if (::ftruncate(handle, static_cast<off_t>(length)) != 0) throw_errno(errno);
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

void dos_replace(std::string_view new_name, std::string_view target) {
  const HostPath from = existing_file(new_name);
  const HostPath to = resolve_dos_name(target);
  if (to.exists && (to.is_directory || host_read_only(to.path))) throw_dos(DosError::AccessDenied);
  if (::rename(from.path.c_str(), to.path.c_str()) != 0) throw_errno(errno);
}

void dos_check_writable(std::string_view dos_name) {
  const HostPath host = resolve_dos_name(dos_name);
  if (host.exists && (host.is_directory || host_read_only(host.path))) throw_dos(DosError::AccessDenied);
}

}  // namespace platform
