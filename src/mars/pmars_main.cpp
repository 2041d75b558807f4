// pmars.exe: the simulator under the command line of pMARS.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "dos_text.h"
#include "mars.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::ostringstream out;
  const int status = quorvane::mars::runPmars(args, out, std::cerr);
  std::cout << quorvane::mars::dos_text(out.str()) << std::flush;
  return status;
}
