// The Core War simulator: a Redcode assembler and a MARS that plays warriors against each
// other the way pMARS 0.9.2 does, so that scores agree with the reference simulator.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::mars {

// The numbering matches pMARS's internal codes; the -f seed is a checksum over them.
enum class Opcode : std::uint8_t {
  Mov, Add, Sub, Mul, Div, Mod, Jmz, Jmn, Djn, Cmp, Slt, Spl, Dat, Jmp, Seq, Sne, Nop, Ldp, Stp
};
inline constexpr int kOpcodeCount = 19;

enum class Modifier : std::uint8_t { A, B, AB, BA, F, X, I };
inline constexpr int kModifierCount = 7;

// # $ @ < > and the A-field forms * { } in that order.
enum class Mode : std::uint8_t { Immediate, Direct, BIndirect, BPredec, BPostinc, AIndirect, APredec, APostinc };
inline constexpr int kModeCount = 8;

struct Instruction {
  Opcode op = Opcode::Dat;
  Modifier mod = Modifier::F;
  Mode aMode = Mode::Direct;
  Mode bMode = Mode::Direct;
  std::uint32_t a = 0;  // always normalised into [0, core size)
  std::uint32_t b = 0;

  friend bool operator==(const Instruction&, const Instruction&) = default;
};

struct Settings {
  std::uint32_t coreSize = 8000;
  std::uint32_t maxProcesses = 8000;
  std::uint64_t maxCycles = 80000;
  std::uint32_t maxLength = 100;
  std::uint32_t minDistance = 100;
  std::uint64_t rounds = 1;
  std::uint32_t pspaceSize = 500;
  std::uint32_t warriors = 2;
  bool strict88 = false;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The P-space size pMARS picks when none is given: the core divided by its largest factor
// up to 16.
std::uint32_t defaultPspaceSize(std::uint32_t coreSize);

struct Warrior {
  std::string fileName;
  std::string name = "Unknown";
  std::string author = "Anonymous";
  std::vector<Instruction> code;
  std::uint32_t start = 0;
  std::optional<long> pin;
  std::vector<std::string> warnings;

  bool usesPspace() const;
};

// An assembly failure; the message already names the file and the line.
class AssemblyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Warrior assemble(std::string_view source, const std::string& fileName, const Settings& settings);
// Reads the file with readInputFile; a file it refuses is an AssemblyError with its message.
Warrior assembleFile(const std::string& fileName, const Settings& settings);

// The longest file the simulator reads, far beyond any warrior or options file.
inline constexpr std::size_t kMaxInputFileBytes = 1024 * 1024;

// A file the simulator will not read; the message names the file and says why.
class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a regular file of at most kMaxInputFileBytes. A folder, a pipe, a device or a
// longer file is refused with InputFileError, without waiting on it and without reading more
// than one byte past the limit.
std::string readInputFile(const std::string& fileName);
// The same limit for what an open descriptor gives (standard input); name is what the
// message calls it.
std::string readInputDescriptor(int fd, const std::string& name);

// The listing pMARS prints for an assembled warrior when not in brief mode.
std::string listing(const Warrior& warrior, const Settings& settings);

enum class Seeding {
  Clock,     // a source finer than whole seconds
  Checksum,  // -f: derived from the assembled code, so a series repeats
  Position,  // -F: round 1 puts warrior 2 at the given address
};

struct BattleOptions {
  Seeding seeding = Seeding::Clock;
  std::uint32_t fixedPosition = 0;
  bool permutate = false;
  unsigned threads = 0;  // 0: as many as the machine has
};

struct WarriorScore {
  // survivedWith[k]: rounds this warrior ended alive with k + 1 survivors.
  std::vector<std::uint64_t> survivedWith;
  std::uint64_t deaths = 0;
};

struct BattleResult {
  std::vector<WarriorScore> scores;

  std::uint64_t wins(std::size_t w) const { return scores[w].survivedWith[0]; }
  std::uint64_t ties(std::size_t w) const;
  std::uint64_t losses(std::size_t w) const { return scores[w].deaths; }
  // (W * W - 1) / S per round survived with S survivors.
  std::uint64_t points(std::size_t w) const;
};

// What a team does with its memory when it goes: give it back, or leave it to the end of
// the process when that is at hand (a face run as the program itself). Given back, a
// dozen threads' engines are unmapped on every core the process ran on: half a millisecond
// of a battle that takes a few.
enum class TeamMemory { GivenBack, LeftToExit };

// The threads that play a battle's rounds side by side, started ahead of the battle so that
// they come up, and map their engines, while its warriors are still being read and
// assembled. As many as the battle's work is worth (its rounds, cycle limit and warriors)
// on the cores this process may use, or options.threads when that is set; none past the
// calling thread for a small battle. A team serves one battle, of the settings and number
// of warriors it was made for; its threads end as that battle's last rounds run out, or
// when the team goes, which does not wait for them.
class Team {
 public:
  Team(const Settings& settings, std::size_t warriors, const BattleOptions& options,
       TeamMemory memory = TeamMemory::GivenBack);
  ~Team();
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  struct State;

 private:
  friend class Mars;
  std::shared_ptr<State> state_;
  TeamMemory memory_ = TeamMemory::GivenBack;
};

// One simulator built from its settings; fight() keeps no state between calls, so one
// object may serve many battles and its rounds may run side by side.
class Mars {
 public:
  explicit Mars(Settings settings);
  // Plays on a team of its own when its rounds can be shared.
  BattleResult fight(std::span<const Warrior> warriors, const BattleOptions& options) const;
  // Plays on the given team when its rounds can be shared and the team was made for them
  // and has served no battle yet; else as above.
  BattleResult fight(std::span<const Warrior> warriors, const BattleOptions& options, Team& team) const;
  const Settings& settings() const { return settings_; }

 private:
  BattleResult fightInTurn(std::span<const Warrior> warriors, const BattleOptions& options) const;

  Settings settings_;
};

// What a face writes: its output, or its messages. Plain text rather than a stream, so that
// a battle's process never sets up the stream library, whose locale alone costs a good part
// of a one-round battle's start.
class Text {
 public:
  Text() = default;
  // Text that also goes out to the descriptor as it comes, as messages do.
  explicit Text(int descriptor) : descriptor_(descriptor) {}

  Text& operator<<(std::string_view s);
  Text& operator<<(char c) { return *this << std::string_view(&c, 1); }
  template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
  Text& operator<<(T value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  // All that was written.
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  int descriptor_ = -1;
};

// The two command-line faces; they return the process exit status. A face run as the
// program itself leaves its battle's memory to the end of the process.
int runPmars(std::span<const std::string> args, Text& out, Text& err, TeamMemory memory = TeamMemory::GivenBack);
int runExhaust(std::span<const std::string> args, Text& out, Text& err, TeamMemory memory = TeamMemory::GivenBack);

}  // namespace quorvane::mars
