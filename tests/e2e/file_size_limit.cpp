// Runs a program as on a disk that is nearly full: no file it writes may grow past the given
// number of bytes, and a write that would fails with EFBIG (SIGXFSZ ignored) instead of ending
// the program. Usage: file_size_limit BYTES program [arguments...]
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: file_size_limit BYTES program [arguments...]\n");
    return 2;
  }
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = std::strtoull(argv[1], nullptr, 10);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  ::execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
