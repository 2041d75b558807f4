// What a user runs as `quorvane`: it answers its few flags, or prepares the environment as a
// DOS machine's start-up files would and starts the system in the current directory. Only
// the launcher speaks POSIX for the system; the system itself reads no option, and of its own
// variables only the one that asks for the details file.
#include <cstdio>
#include <span>
#include <string_view>

#include "launcher/dos_environment.h"
#include "menu/menu.h"

namespace {

void print_help();
void print_version() { std::puts("Quorvane v" QUORVANE_VERSION); }

enum class FlagKind { Answer, Option };

// One row per flag. An answer is one line and the program ends without starting the menu; an
// option changes this use of the program and the menu starts.
struct Flag {
  std::string_view name;
  FlagKind kind;
  void (*act)();
};

constexpr Flag flags[] = {
    {"--details", FlagKind::Option, launcher::ask_for_details},
    {"--help", FlagKind::Answer, print_help},
    {"--version", FlagKind::Answer, print_version},
};

void print_usage(std::FILE* to) {
  std::fputs("Usage: quorvane", to);
  for (const Flag& flag : flags) std::fprintf(to, " [%.*s]", static_cast<int>(flag.name.size()), flag.name.data());
  std::fputs(": the menu in this folder\n", to);
}

void print_help() { print_usage(stdout); }

const Flag* find_flag(std::string_view name) {
  for (const Flag& flag : flags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  for (const char* argument : arguments) {
    const Flag* flag = find_flag(argument);
    if (flag == nullptr) {
      std::fprintf(stderr, "quorvane: unknown argument '%s'\n", argument);
      print_usage(stderr);
      return 2;
    }
    if (flag->kind == FlagKind::Answer && arguments.size() > 1) {
      std::fprintf(stderr, "quorvane: %s goes alone\n", argument);
      print_usage(stderr);
      return 2;
    }
  }
  for (const char* argument : arguments) {
    const Flag* flag = find_flag(argument);
    flag->act();
    if (flag->kind == FlagKind::Answer) return 0;
  }
  launcher::prepare_dos_environment(launcher::helper_folder(launcher::own_folder(argv[0])));
  menu::start_up();
}
