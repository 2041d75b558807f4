// exhaust.exe: the simulator under the command line of exhaust.
#include <iostream>
#include <string>
#include <vector>

#include "mars.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quorvane::mars::runExhaust(args, std::cout, std::cerr);
}
