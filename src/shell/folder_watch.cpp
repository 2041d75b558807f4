#include "folder_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace shell {
namespace {

// File systems whose every change passes through this machine's kernel, which tells of it. On
// the others (NFS, SMB, FUSE, 9P and the like) another machine or a server process can change
// a folder without a word, so their folders keep being looked at.
constexpr unsigned long local_file_systems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x794C7630,  // overlayfs
    0xF2F52010,  // f2fs
    0x2FC12FC1,  // zfs
    0xCA451A4E,  // bcachefs
    0x4D44,      // msdos, vfat
    0x2011BAB0,  // exfat
    0x5346544E,  // ntfs
    0x73717368,  // squashfs
    0xE0F5E1E2,  // erofs
    0x9660,      // iso9660
};

bool on_local_file_system(const std::string& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return std::find(std::begin(local_file_systems), std::end(local_file_systems), type) != std::end(local_file_systems);
}

constexpr std::uint32_t names_coming_and_going =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderWatch::watch(const std::string& folder) {
  if (!started_) {
    started_ = true;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  }
  if (fd_ < 0 || !on_local_file_system(folder)) return -1;
  const int watch = ::inotify_add_watch(fd_, folder.c_str(), names_coming_and_going);
  return watch >= 0 ? watch : -1;
}

void FolderWatch::forget(int watch) {
  if (fd_ >= 0 && watch >= 0) ::inotify_rm_watch(fd_, watch);
}

FolderWatch::Changes FolderWatch::changes() {
  Changes changes;
  if (fd_ < 0) return changes;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event {};
      std::memcpy(&event, buffer + at, sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) changes.every_watch = true;
      if (event.wd >= 0 && std::find(changes.watches.begin(), changes.watches.end(), event.wd) == changes.watches.end()) {
        changes.watches.push_back(event.wd);
      }
    }
  }
  return changes;
}

}  // namespace shell
