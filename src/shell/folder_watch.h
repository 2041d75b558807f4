// Folders whose names the kernel tells of as they come and go, so that a list of a folder's
// names stays whole without looking at the folder again before every command.
#pragma once

#include <string>
#include <vector>

namespace shell {

class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts telling of the names that come and go in a folder (a Linux path), and of the folder
  // itself being moved or deleted; the watch's number, or -1 where the kernel would not tell of
  // every change: no watches left, or a file system that others change from elsewhere (a
  // network's), whose folders are looked at as before. A folder watched under two names (a
  // link) has one number.
  int watch(const std::string& folder);
  void forget(int watch);

  // The watches told of a change since the last call. Everything counts as changed after the
  // kernel lost count (every_watch).
  struct Changes {
    std::vector<int> watches;
    bool every_watch = false;
  };
  Changes changes();

 private:
  int fd_ = -1;
  bool started_ = false;
};

}  // namespace shell
