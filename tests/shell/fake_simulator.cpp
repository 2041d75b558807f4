// Stands in for a simulator: records each call's arguments, one line per call, and prints a
// line naming the two warriors, so that a test sees which battles ran, in which order, and
// where their output went.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool stdin_is_null() {
  struct stat in {};
  struct stat null {};
  if (::fstat(0, &in) != 0 || ::stat("/dev/null", &null) != 0) return false;
  return S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev;
}

bool exists(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0;
}

// Waits for the test to say go, after saying it has started: the test types keys meanwhile.
void wait_for_go(const std::string& go) {
  std::ofstream(go + ".started").put('\n');
  while (!exists(go.c_str())) ::usleep(10000);
}

}  // namespace

int main(int argc, char** argv) {
  std::string record;
  for (int i = 1; i < argc; ++i) record += (i > 1 ? "\t" : "") + std::string(argv[i]);
  record += stdin_is_null() ? "\tstdin=nul" : "\tstdin=other";
  for (int i = argc - 2; i < argc; ++i) {
    if (i >= 1) record += exists(argv[i]) ? "\tfound" : "\tmissing";
  }
  if (const char* log = std::getenv("FAKE_SIM_LOG")) std::ofstream(log, std::ios::app) << record << '\n';
  if (const char* go = std::getenv("FAKE_SIM_WAIT")) wait_for_go(go);
  if (argc >= 3) std::printf("%s vs %s\r\n", argv[argc - 2], argv[argc - 1]);
  return 3;
}
