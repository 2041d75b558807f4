/*
 * Hands the arguments after the program's name to shell::main_entry and returns its result.
 */
#include <string>
#include <vector>

#include "shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return shell::main_entry(arguments);
}
