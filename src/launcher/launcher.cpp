// What a user runs as `quorvane`: it answers its few flags, or prepares the environment as a
// DOS machine's start-up files would and starts the system in the current directory, through
// one of its two doors: the menu, or `run` and `merge` for scripts. Only the launcher speaks
// POSIX for the system. What the program was started with (the flags, and QUORVANE_DETAILS,
// read here once) is handed to the door as arguments.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench.h"
#include "headless/headless.h"
#include "launcher/dos_environment.h"
#include "menu/menu.h"

namespace {

void print_help();
void print_version() { std::puts("Quorvane v" QUORVANE_VERSION); }

enum class FlagKind { Answer, Option };

// One row per flag of the menu's door. An answer is printed and the program ends without
// starting the menu; an option changes this use of the program and the menu starts.
struct Flag {
  std::string_view name;
  FlagKind kind;
  std::string_view words;
};

constexpr Flag flags[] = {
    {"--details", FlagKind::Option, "each run also writes the details file, the report + .tsv"},
    {"--help", FlagKind::Answer, "this list"},
    {"--version", FlagKind::Answer, "the version"},
};

struct Subcommand {
  std::string_view name;
  std::string_view words;
};

constexpr Subcommand subcommands[] = {
    {"run [FLAG...]", "the benchmark without the menu; run --help: its flags"},
    {"merge OUT PART...", "joins the reports of the shards of run --shard"},
};

void print_usage(std::FILE* to) {
  std::fputs("Usage: quorvane [--details] [--help] [--version] | quorvane run|merge ...\n", to);
}

void print_help() {
  print_usage(stdout);
  std::puts("Without a subcommand: the menu, in this folder.");
  std::puts("Flags:");
  for (const Flag& flag : flags) {
    std::printf("  %-20.*s %.*s\n", static_cast<int>(flag.name.size()), flag.name.data(), static_cast<int>(flag.words.size()),
                flag.words.data());
  }
  std::puts("Subcommands:");
  for (const Subcommand& command : subcommands) {
    std::printf("  %-20.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                static_cast<int>(command.words.size()), command.words.data());
  }
  std::puts("Environment:");
  std::printf("  %-20s %s\n", "QUORVANE_DETAILS=1", "as --details, for the menu and run (empty or 0: no)");
}

const Flag* find_flag(std::string_view name) {
  for (const Flag& flag : flags) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

int start_menu(const std::vector<std::string>& arguments, const std::filesystem::path& own) {
  menu::StartOptions options;
  options.details = bench::details_wanted();
  for (const std::string& argument : arguments) {
    const Flag* flag = find_flag(argument);
    if (flag == nullptr) {
      std::fprintf(stderr, "quorvane: unknown argument '%s'\n", argument.c_str());
      print_usage(stderr);
      return 2;
    }
    if (flag->kind == FlagKind::Answer && arguments.size() > 1) {
      std::fprintf(stderr, "quorvane: %s goes alone\n", argument.c_str());
      print_usage(stderr);
      return 2;
    }
  }
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      print_help();
      return 0;
    }
    if (argument == "--version") {
      print_version();
      return 0;
    }
    if (argument == "--details") options.details = true;
  }
  launcher::prepare_dos_environment(launcher::helper_folder(own));
  menu::start_up(options);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::filesystem::path own = launcher::own_folder(argc > 0 ? argv[0] : "quorvane");
  if (!arguments.empty() && (arguments[0] == "run" || arguments[0] == "merge")) {
    const std::span<const std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "merge") return headless::merge(rest);
    headless::DoorOptions door;
    door.own_program = launcher::own_program(argc > 0 ? argv[0] : "quorvane").string();
    door.details = bench::details_wanted();
    launcher::prepare_dos_environment(launcher::helper_folder(own));
    return headless::run(rest, door);
  }
  return start_menu(arguments, own);
}
