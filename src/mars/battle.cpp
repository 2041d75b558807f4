#include "mars.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

#include "engine.h"
#include "placement.h"

namespace quorvane::mars {

namespace {

struct Outcome {
  std::vector<bool> alive;
  std::size_t survivors = 0;
};

// Plays a round into out, whose alive already holds a place per warrior, so that a thread
// that plays rounds allocates nothing.
void playRound(Engine& engine, std::span<const Warrior> warriors, const RoundSetup& setup, PspaceState* pspace,
               Outcome& out) {
  engine.load(warriors, setup.positions, setup.starter, pspace);
  engine.run();
  out.survivors = engine.survivors();
  for (std::size_t w = 0; w < warriors.size(); ++w) out.alive[w] = engine.alive(w);
}

// The cores this process may run on, which can be fewer than the machine has.
unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The members of a battle's team of threads.
struct Team {
  const std::function<void(unsigned)>* play = nullptr;
  cpu_set_t allowed{};     // the cores this process may use
  std::vector<int> cores;  // where the members start, in turn; none when there is one core
};

// Runs play(first) .. play(end - 1) on as many threads, this one playing first, and returns
// once all have ended. The threads start one another as a tree: each starts the upper half
// of the members it stands for, then the upper half of the rest, and so on, before it
// plays, so that the last one starts after about log2(count) thread starts rather than
// count - 1 in a row. Left to itself the scheduler often puts a new thread on a core that
// already runs a member (the one that starts it, or another: it packs work onto few of a
// virtual machine's cores), where it waits for that one's time slice to end or for the
// next balancing, milliseconds on, a good part of a battle. So each member starts on a
// core of its own, the next allowed one in turn after the first thread's, and its first
// step gives it all of them back: no thread is tied to a core, and the scheduler can move
// any of them off a core that other programs keep busy. A thread that cannot be started
// leaves its part to the others.
void startTeam(unsigned first, unsigned end, const Team& team);

struct Member {
  unsigned first = 0;
  unsigned end = 0;
  const Team* team = nullptr;
};

void* runMember(void* member) {
  const Member& m = *static_cast<const Member*>(member);
  if (!m.team->cores.empty()) pthread_setaffinity_np(pthread_self(), sizeof m.team->allowed, &m.team->allowed);
  try {
    startTeam(m.first, m.end, *m.team);
  } catch (...) {
    // No room to start its own members: the others play their rounds.
  }
  return nullptr;
}

// A helper's stack. The C library keeps the stacks of ended threads for the next ones up to
// a total (40 MiB), and unmaps those past it as threads end; unmapping while other threads
// play interrupts every core they run on. Small stacks keep a whole team's within it. A
// helper only plays rounds, which need little.
constexpr std::size_t kHelperStack = std::size_t{2} << 20;

void startTeam(unsigned first, unsigned end, const Team& team) {
  // Halving a range of unsigned members takes at most 32 steps; the room is taken before any
  // thread starts, so that none is lost track of.
  std::vector<Member> members;
  std::vector<pthread_t> started;
  members.reserve(32);
  started.reserve(32);
  while (end - first > 1) {
    const unsigned middle = first + (end - first + 1) / 2;
    members.push_back(Member{middle, end, &team});
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) break;
    pthread_attr_setstacksize(&attributes, kHelperStack);
    if (!team.cores.empty()) {
      cpu_set_t start;
      CPU_ZERO(&start);
      CPU_SET(team.cores[middle % team.cores.size()], &start);
      pthread_attr_setaffinity_np(&attributes, sizeof start, &start);  // a hint, undone at once
    }
    pthread_t thread;
    const int refused = pthread_create(&thread, &attributes, runMember, &members.back());
    pthread_attr_destroy(&attributes);
    if (refused != 0) break;
    started.push_back(thread);
    end = middle;
  }
  (*team.play)(first);
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
}

// Runs play(0) .. play(count - 1) on a team of count threads.
void playAsTeam(unsigned count, const std::function<void(unsigned)>& play) {
  Team team;
  team.play = &play;
  const int here = sched_getcpu();
  if (count > 1 && here >= 0 && sched_getaffinity(0, sizeof team.allowed, &team.allowed) == 0 &&
      CPU_COUNT(&team.allowed) > 1 && CPU_ISSET(here, &team.allowed)) {
    team.cores.push_back(here);
    for (int core = 0; core < CPU_SETSIZE; ++core)
      if (core != here && CPU_ISSET(core, &team.allowed)) team.cores.push_back(core);
  }
  startTeam(0, count, team);
}

// Threads pay off only when there is enough to share: about a hundred thousand instructions
// each at the least (a millisecond's work, against some tens of microseconds to start a
// thread), judged by the cycle limit.
unsigned threadCount(const BattleOptions& options, const Settings& settings, std::size_t warriors, std::uint64_t rounds,
                     unsigned cores) {
  if (options.threads != 0) return static_cast<unsigned>(std::min<std::uint64_t>(options.threads, std::max<std::uint64_t>(rounds, 1)));
  const double work = static_cast<double>(rounds) * static_cast<double>(settings.maxCycles) * static_cast<double>(warriors);
  const auto byWork = static_cast<std::uint64_t>(work / 1e5);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(std::min<std::uint64_t>(byWork, rounds), 1, cores));
}

// Plays the rounds that fresh names of the plan on up to the given number of threads,
// each with an engine of its own, as many threads as there are engines room for. Rounds
// are handed out one at a time from a shared count, so that a thread on a slower or busier
// core simply plays fewer of them and the last rounds go to whichever threads are free. A
// failure on a thread (no memory for a growing queue, say) is raised here once all have
// ended, unless the others played every round.
void playShared(const Settings& settings, std::span<const Warrior> warriors, const std::vector<RoundSetup>& plan,
                const std::vector<std::size_t>& fresh, std::vector<Outcome>& outcomes, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> played{0};
  std::mutex failing;
  std::exception_ptr failure;
  // Made here, before any thread starts: one allocation, in this thread, rather than one
  // per thread in each thread's own heap while the others start and play. Given back only
  // once every thread has ended, for the same reason as the stacks are kept small.
  std::vector<Engine> engines = Engine::team(settings, warriors.size(), std::max(threads, 1u));
  for (const std::size_t r : fresh) outcomes[r].alive.assign(warriors.size(), false);
  const std::function<void(unsigned)> play = [&](unsigned member) {
    try {
      Engine& engine = engines[member];
      for (std::size_t i = next++; i < fresh.size(); i = next++) {
        playRound(engine, warriors, plan[fresh[i]], nullptr, outcomes[fresh[i]]);
        ++played;
      }
    } catch (...) {
      const std::lock_guard lock(failing);
      if (!failure) failure = std::current_exception();
    }
  };
  playAsTeam(static_cast<unsigned>(engines.size()), play);
  if (played != fresh.size() && failure) std::rethrow_exception(failure);
}

// Two warriors that cannot reach P-space play the same round whenever the second one
// lands at the same place and the same one moves first: the round starts from the same
// core and nothing else steers it. Such a battle plays each placement once and counts
// it as often as it is drawn. A small core has few placements: 1522 at 800 cells 20
// apart, of which 200 rounds draw about a dozen twice. Cores past 65536 cells are not
// tracked.
class Repeats {
 public:
  Repeats(const Settings& settings, std::size_t warriors) : size_(settings.coreSize) {
    if (warriors == 2 && settings.rounds > 1 && settings.coreSize <= kLargestCore)
      slots_.assign(2 * std::size_t{settings.coreSize}, kUnseen);
  }

  // Whether the round is the first of its placement, which is then played; a placement
  // drawn before is only counted.
  bool first(const RoundSetup& setup) {
    if (slots_.empty()) return true;
    std::uint8_t& slot = slots_[key(setup)];
    if (slot != kUnseen) return false;
    slot = kSeen;
    return true;
  }
  void played(const RoundSetup& setup, const Outcome& o) {
    if (!slots_.empty()) slots_[key(setup)] |= (o.alive[0] ? 1 : 0) | (o.alive[1] ? 2 : 0);
  }
  // The outcome of a placement once its round has been played.
  Outcome outcome(const RoundSetup& setup, const Outcome& own) const {
    if (slots_.empty()) return own;
    const std::uint8_t slot = slots_[key(setup)];
    Outcome o;
    o.alive = {(slot & 1) != 0, (slot & 2) != 0};
    o.survivors = (slot & 1) + (slot >> 1 & 1);
    return o;
  }

 private:
  static constexpr std::uint32_t kLargestCore = 65536;
  static constexpr std::uint8_t kUnseen = 0;
  // Once its round is played, who survived it is added in the low two bits; the slots are
  // read only after the block's rounds are all played.
  static constexpr std::uint8_t kSeen = 4;
  // The core wraps a position as the engine does.
  std::size_t key(const RoundSetup& setup) const { return 2 * std::size_t{setup.positions[1] % size_} + setup.starter; }

  std::uint32_t size_;
  std::vector<std::uint8_t> slots_;
};

}  // namespace

std::uint32_t defaultPspaceSize(std::uint32_t coreSize) {
  for (std::uint32_t i = 16; i > 0; --i)
    if (coreSize % i == 0) return coreSize / i;
  return coreSize;
}

bool Warrior::usesPspace() const {
  return std::any_of(code.begin(), code.end(),
                     [](const Instruction& i) { return i.op == Opcode::Ldp || i.op == Opcode::Stp; });
}

std::uint64_t BattleResult::ties(std::size_t w) const {
  std::uint64_t sum = 0;
  for (std::size_t k = 1; k < scores[w].survivedWith.size(); ++k) sum += scores[w].survivedWith[k];
  return sum;
}

std::uint64_t BattleResult::points(std::size_t w) const {
  const std::uint64_t n = scores.size();
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < scores[w].survivedWith.size(); ++k) sum += scores[w].survivedWith[k] * ((n * n - 1) / (k + 1));
  return sum;
}

Mars::Mars(Settings settings) : settings_(settings) {}

// Rounds are independent unless a warrior can read P-space, so the placements are drawn in
// order first and the rounds then run side by side; the tally is the same either way.
BattleResult Mars::fight(std::span<const Warrior> warriors, const BattleOptions& options) const {
  const std::size_t n = warriors.size();
  BattleResult result;
  result.scores.assign(n, WarriorScore{std::vector<std::uint64_t>(n, 0), 0});
  auto tally = [&](const Outcome& o) {
    for (std::size_t w = 0; w < n; ++w) {
      if (o.alive[w]) ++result.scores[w].survivedWith[o.survivors - 1];
      else ++result.scores[w].deaths;
    }
  };
  RoundPlanner planner(settings_, warriors, options);
  const bool pspace = std::any_of(warriors.begin(), warriors.end(), [](const Warrior& w) { return w.usesPspace(); });
  if (pspace) {
    PspaceState state(settings_, warriors);
    Engine engine(settings_, n);
    Outcome outcome;
    outcome.alive.assign(n, false);
    for (std::uint64_t r = 0; r < settings_.rounds; ++r) {
      playRound(engine, warriors, planner.next(), &state, outcome);
      tally(outcome);
    }
    return result;
  }
  // Blocks bound the memory a long battle needs.
  constexpr std::uint64_t kBlock = 4096;
  const unsigned threads = threadCount(options, settings_, n, std::min(settings_.rounds, kBlock), usableCores());
  Repeats repeats(settings_, n);
  std::vector<RoundSetup> plan;
  std::vector<Outcome> outcomes;
  std::vector<std::size_t> fresh;  // the rounds of the block that are played
  for (std::uint64_t done = 0; done < settings_.rounds;) {
    const std::uint64_t block = std::min(kBlock, settings_.rounds - done);
    plan.clear();
    for (std::uint64_t i = 0; i < block; ++i) plan.push_back(planner.next());
    outcomes.assign(plan.size(), Outcome{});
    fresh.clear();
    for (std::size_t r = 0; r < plan.size(); ++r)
      if (repeats.first(plan[r])) fresh.push_back(r);
    if (!fresh.empty())
      playShared(settings_, warriors, plan, fresh, outcomes, static_cast<unsigned>(std::min<std::size_t>(threads, fresh.size())));
    for (const std::size_t r : fresh) repeats.played(plan[r], outcomes[r]);
    for (std::size_t r = 0; r < plan.size(); ++r) tally(repeats.outcome(plan[r], outcomes[r]));
    done += block;
  }
  return result;
}

}  // namespace quorvane::mars
