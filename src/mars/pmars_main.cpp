// pmars.exe: the simulator under the command line of pMARS.
#include <iostream>
#include <string>
#include <vector>

#include "mars.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quorvane::mars::runPmars(args, std::cout, std::cerr);
}
