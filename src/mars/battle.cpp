#include "mars.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "engine.h"
#include "placement.h"

namespace quorvane::mars {

namespace {

// Who survived each round of a block, and how many did: a row of flags per round, in one
// allocation for the whole block, so that neither the threads that play the rounds nor the
// tally allocate anything. Threads write rows of their own.
class Outcomes {
 public:
  void reset(std::size_t rounds, std::size_t warriors) {
    warriors_ = warriors;
    alive_.assign(rounds * warriors, 0);
    survivors_.assign(rounds, 0);
  }
  void record(std::size_t round, const Engine& engine) {
    for (std::size_t w = 0; w < warriors_; ++w) alive_[round * warriors_ + w] = engine.alive(w) ? 1 : 0;
    survivors_[round] = engine.survivors();
  }
  // Of two warriors.
  void record(std::size_t round, bool first, bool second) {
    alive_[round * 2] = first ? 1 : 0;
    alive_[round * 2 + 1] = second ? 1 : 0;
    survivors_[round] = (first ? 1 : 0) + (second ? 1 : 0);
  }
  bool alive(std::size_t round, std::size_t w) const { return alive_[round * warriors_ + w] != 0; }
  std::size_t survivors(std::size_t round) const { return survivors_[round]; }

 private:
  std::size_t warriors_ = 0;
  std::vector<std::uint8_t> alive_;
  std::vector<std::size_t> survivors_;
};

void playRound(Engine& engine, std::span<const Warrior> warriors, const RoundSetup& setup, PspaceState* pspace,
               Outcomes& outcomes, std::size_t round) {
  engine.load(warriors, setup.positions, setup.starter, pspace);
  engine.run();
  outcomes.record(round, engine);
}

// The cores this process may run on, which can be fewer than the machine has.
unsigned usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// Threads pay off only when there is enough to share: about three hundred thousand
// instructions each at the least, judged by the cycle limit, which most rounds end well
// short of. Starting a thread and having it come up on an idle core of a virtual machine
// takes a tenth of a millisecond and more: with a thread per hundred thousand, the small
// hills' battles took longer (measured on the nano row, -P 142: 0.95 ms against 1.11, and
// 200 rounds at 800 cells: 1.89 ms against 2.05).
unsigned threadCount(const BattleOptions& options, const Settings& settings, std::size_t warriors, std::uint64_t rounds,
                     unsigned cores) {
  if (options.threads != 0) return static_cast<unsigned>(std::min<std::uint64_t>(options.threads, std::max<std::uint64_t>(rounds, 1)));
  const double work = static_cast<double>(rounds) * static_cast<double>(settings.maxCycles) * static_cast<double>(warriors);
  const auto byWork = static_cast<std::uint64_t>(work / 3e5);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(std::min<std::uint64_t>(byWork, rounds), 1, cores));
}

// Blocks bound the memory a long battle needs.
constexpr std::uint64_t kBlock = 4096;

// One block of a battle's rounds, as the team sees it: the rounds that fresh names of the
// plan, each played into its outcome.
struct Job {
  std::span<const Warrior> warriors;
  const std::vector<RoundSetup>* plan = nullptr;
  const std::vector<std::size_t>* fresh = nullptr;
  Outcomes* outcomes = nullptr;
};

// A spin-wait's pause, which leaves the core's other thread the pipeline.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// How long a member waiting for rounds keeps looking before it sleeps: longer than it takes
// to assemble two warriors as a rule, so that the first rounds find the team awake. A
// sleeping member takes a wake-up, tens of microseconds on a virtual machine's idle core.
constexpr std::chrono::microseconds kSpin{2000};

}  // namespace

// What a team's threads share. Member 0 is the thread that owns the team, and plays its
// part of each job when it hands the job out; the others wait for jobs. A job's rounds are
// claimed one at a time from claims, which holds the job's number in its upper half and,
// in the lower one, whether it is the battle's last, its count of rounds and the next
// round, so that a member that comes late to a job that is over, or to a later one, can
// tell from the one word: it claims a round of the job it saw, or none. A round claimed is
// always completed, played or not, and the job is over once all are; until then its plan
// stays put. Once the last job's rounds are all claimed the helpers end, one by one as
// they run out, as they would all at once at the end otherwise: a thread that ends gives
// back most of its stack, and a dozen doing that together hold each other up for a
// millisecond.
struct Team::State {
  Settings settings;
  std::size_t warriors = 0;
  std::vector<std::optional<Engine>> engines;  // a member without one makes its own
  cpu_set_t allowed{};                         // the cores this process may use
  std::vector<int> cores;                      // where the members start, in turn; none with one core
  std::atomic<std::uint64_t> claims{0};
  std::atomic<std::uint32_t> generation{0};  // the last job's number, raised once more at the end
  std::atomic<bool> ending{false};
  std::atomic<std::uint32_t> completed{0};
  std::atomic<std::uint32_t> played{0};
  bool spent = false;  // its battle is over; seen by member 0 only
  Job job;
  std::mutex failing;
  std::exception_ptr failure;
  // The helpers' stacks in one block, for a team whose memory is left to the process's end,
  // or none, when the C library gives each helper a stack of its own.
  char* stacks = nullptr;

  // Plays a job with the team, this thread as member 0; a failure on a thread (no memory for
  // a growing queue, say) is raised once every round is done, unless they were all played.
  void run(const Job& next, bool last);
  // Sends the helpers that still wait for a job away.
  void end();
};

namespace {

using State = Team::State;

constexpr std::uint64_t kLastJob = std::uint64_t{1} << 31;

struct Claim {
  bool claimed = false;  // else the job has no round left, or is over
  std::size_t round = 0;
  std::uint32_t rounds = 0;  // the job's
  bool last = false;         // the job is the battle's last
};

Claim claim(State& s, std::uint32_t job) {
  std::uint64_t c = s.claims.load(std::memory_order_acquire);
  for (;;) {
    if (c >> 32 != job) return Claim{};  // a later job has begun
    const auto rounds = static_cast<std::uint32_t>(c >> 16 & 0x7fff);
    const auto next = static_cast<std::size_t>(c & 0xffff);
    const bool last = (c & kLastJob) != 0;
    if (next >= rounds) return Claim{false, next, rounds, last};
    if (s.claims.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return Claim{true, next, rounds, last};
  }
}

void complete(State& s, std::uint32_t rounds) {
  if (s.completed.fetch_add(1, std::memory_order_acq_rel) + 1 == rounds) s.completed.notify_all();
}

// Plays rounds of the job as long as it can claim them, and returns whether the job was the
// battle's last. A member whose round fails leaves the rest to the others, but member 0
// never leaves: it completes what it claims unplayed, so that every round of a job is done
// by someone.
bool playClaimed(State& s, unsigned member, std::uint32_t job) {
  bool failed = false;
  for (;;) {
    const Claim c = claim(s, job);
    if (!c.claimed) return c.last;
    if (!failed) {
      try {
        const std::size_t r = (*s.job.fresh)[c.round];
        playRound(*s.engines[member], s.job.warriors, (*s.job.plan)[r], nullptr, *s.job.outcomes, r);
        s.played.fetch_add(1, std::memory_order_relaxed);
      } catch (...) {
        const std::lock_guard lock(s.failing);
        if (!s.failure) s.failure = std::current_exception();
        failed = true;
      }
    }
    complete(s, c.rounds);
    if (failed && member != 0) return c.last;
  }
}

// Waits for value to differ from seen: spinning for a while, then asleep.
std::uint32_t awaitChange(const std::atomic<std::uint32_t>& value, std::uint32_t seen) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (std::uint32_t v = value.load(std::memory_order_acquire); v == seen; v = value.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() < until) {
      spinPause();
      continue;
    }
    value.wait(seen, std::memory_order_acquire);
  }
  return value.load(std::memory_order_acquire);
}

// A helper's stack. The C library keeps the stacks of ended threads for the next ones up to
// a total (40 MiB), and unmaps those past it as threads end; unmapping while other threads
// play interrupts every core they run on. Small stacks keep a whole team's within it. A
// helper only plays rounds, which need little.
constexpr std::size_t kHelperStack = std::size_t{2} << 20;

// A team that leaves its memory to the process's end can also give its helpers their stacks
// from one block mapped at once, each above a guard page that the helper sets as its first
// step. A stack the C library maps is mapped and guarded by the thread that starts the
// helper, under the lock on the process's map that every other thread's page faults wait
// for; the block takes one mapping, and each guard is set by its own helper beside the
// others. The helpers of a team of 15 were all at work 0.2 to 0.4 ms sooner (dwarf vs
// marcia13 at 8000 cells). The C library leaves such stacks alone when their threads end,
// which is also why only a team kept to the exit may have them: nobody can tell when a
// detached thread is off its stack for good.
std::size_t pageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// A helper's guard page and stack.
std::size_t stackStride() { return pageSize() + kHelperStack; }

// Member m's guard page, with its stack above it; member 0 is the owner, on a stack of its own.
char* guardOf(const State& s, unsigned member) { return s.stacks + (member - 1) * stackStride(); }

char* mapStacks(unsigned count) {
  const std::size_t size = (count - 1) * stackStride();
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<char*>(block);
}

// The members a helper stands for: itself (first) and those it starts.
struct Member {
  std::shared_ptr<State> state;
  unsigned first = 0;
  unsigned end = 0;
};

void* runMember(void* started);

// Starts members first + 1 .. end - 1 as a tree: a thread starts the upper half of the
// members it stands for, then the upper half of the rest, and so on, so that the last one
// starts after about log2(count) thread starts rather than count - 1 in a row. Left to
// itself the scheduler often puts a new thread on a core that already runs a member (the
// one that starts it, or another: it packs work onto few of a virtual machine's cores),
// where it waits for that one's time slice to end or for the next balancing, milliseconds
// on, a good part of a battle. So each member starts on a core of its own, the next allowed
// one in turn after the owner's, and its first step gives it all of them back: no thread is
// tied to a core, and the scheduler can move any of them off a core that other programs
// keep busy. Members are detached: a team that goes does not wait for one that has not yet
// had a core. A thread that cannot be started leaves its part to the others.
void startMembers(const std::shared_ptr<State>& state, unsigned first, unsigned end) {
  while (end - first > 1) {
    const unsigned middle = first + (end - first + 1) / 2;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    if (state->stacks) pthread_attr_setstack(&attributes, guardOf(*state, middle) + pageSize(), kHelperStack);
    else pthread_attr_setstacksize(&attributes, kHelperStack);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (!state->cores.empty()) {
      cpu_set_t start;
      CPU_ZERO(&start);
      CPU_SET(state->cores[middle % state->cores.size()], &start);
      pthread_attr_setaffinity_np(&attributes, sizeof start, &start);  // a hint, undone at once
    }
    auto* member = new (std::nothrow) Member{state, middle, end};
    pthread_t thread;
    const int refused = member ? pthread_create(&thread, &attributes, runMember, member) : ENOMEM;
    pthread_attr_destroy(&attributes);
    if (refused != 0) {
      delete member;
      return;
    }
    end = middle;
  }
}

// A helper: its own members first, then an engine, then jobs until the team ends.
void* runMember(void* started) {
  const std::unique_ptr<Member> m(static_cast<Member*>(started));
  State& s = *m->state;
  // Its stack is used from the top, two megabytes above the guard, which is set before any
  // call goes deep; a helper left unguarded plays nothing.
  if (s.stacks && mprotect(guardOf(s, m->first), pageSize(), PROT_NONE) != 0) return nullptr;
  if (!s.cores.empty()) pthread_setaffinity_np(pthread_self(), sizeof s.allowed, &s.allowed);
  try {
    startMembers(m->state, m->first, m->end);
    std::optional<Engine>& engine = s.engines[m->first];
    if (!engine) engine.emplace(s.settings, s.warriors);
    // Its first rounds map its engine's pages anyway; before them it costs nothing.
    if (s.generation.load(std::memory_order_acquire) == 0) engine->warm();
  } catch (...) {
    return nullptr;  // no room for its members or its engine: the others play its rounds
  }
  for (std::uint32_t seen = 0;;) {
    seen = awaitChange(s.generation, seen);
    if (s.ending.load(std::memory_order_acquire)) return nullptr;
    if (playClaimed(s, m->first, seen)) return nullptr;
  }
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
  void played(const RoundSetup& setup, const Outcomes& o, std::size_t round) {
    if (!slots_.empty()) slots_[key(setup)] |= (o.alive(round, 0) ? 1 : 0) | (o.alive(round, 1) ? 2 : 0);
  }
  // Gives a round that was not played the outcome of its placement, once that was played.
  void repeat(const RoundSetup& setup, Outcomes& o, std::size_t round) const {
    if (slots_.empty()) return;
    const std::uint8_t slot = slots_[key(setup)];
    o.record(round, (slot & 1) != 0, (slot & 2) != 0);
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

namespace {

// Holds teams' memory until the process ends. Its pointer is never freed, so that what it
// holds counts as in use to the end, for a leak checker too.
void keepToExit(std::shared_ptr<State> state) {
  static std::mutex keeping;
  static auto* const kept = new std::vector<std::shared_ptr<State>>;
  const std::lock_guard lock(keeping);
  try {
    kept->push_back(std::move(state));
  } catch (const std::bad_alloc&) {
    // Given back after all.
  }
}

}  // namespace

Team::Team(const Settings& settings, std::size_t warriors, const BattleOptions& options, TeamMemory memory)
    : state_(std::make_shared<State>()), memory_(memory) {
  State& s = *state_;
  s.settings = settings;
  s.warriors = warriors;
  const unsigned count = threadCount(options, settings, warriors, std::min(settings.rounds, kBlock), usableCores());
  // The narrow engines are made here, in one allocation, rather than by each thread in a heap
  // of its own while the others start and play.
  std::vector<Engine> made = Engine::team(settings, warriors, count);
  s.engines.resize(std::max(count, 1u));
  for (std::size_t m = 0; m < made.size(); ++m) s.engines[m].emplace(std::move(made[m]));
  if (count < 2) return;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof s.allowed, &s.allowed) == 0 && CPU_COUNT(&s.allowed) > 1 &&
      CPU_ISSET(here, &s.allowed)) {
    s.cores.push_back(here);
    for (int core = 0; core < CPU_SETSIZE; ++core)
      if (core != here && CPU_ISSET(core, &s.allowed)) s.cores.push_back(core);
  }
  if (memory_ == TeamMemory::LeftToExit) s.stacks = mapStacks(count);
  startMembers(state_, 0, count);
}

Team::~Team() {
  state_->end();
  if (memory_ == TeamMemory::LeftToExit) keepToExit(std::move(state_));
}

void Team::State::end() {
  spent = true;
  ending.store(true, std::memory_order_release);
  generation.fetch_add(1, std::memory_order_acq_rel);
  generation.notify_all();
}

void Team::State::run(const Job& next, bool last) {
  const auto rounds = static_cast<std::uint32_t>(next.fresh->size());
  spent = last;
  job = next;
  completed.store(0, std::memory_order_relaxed);
  played.store(0, std::memory_order_relaxed);
  failure = nullptr;
  const std::uint32_t number = generation.load(std::memory_order_relaxed) + 1;
  claims.store(std::uint64_t{number} << 32 | (last ? kLastJob : 0) | std::uint64_t{rounds} << 16, std::memory_order_release);
  generation.store(number, std::memory_order_release);
  generation.notify_all();
  playClaimed(*this, 0, number);
  for (std::uint32_t c = completed.load(std::memory_order_acquire); c < rounds; c = completed.load(std::memory_order_acquire))
    completed.wait(c, std::memory_order_acquire);
  const std::lock_guard lock(failing);
  if (played.load(std::memory_order_relaxed) != rounds && failure) std::rethrow_exception(failure);
}

Mars::Mars(Settings settings) : settings_(settings) {}

namespace {

void tally(BattleResult& result, const Outcomes& o, std::size_t round) {
  for (std::size_t w = 0; w < result.scores.size(); ++w) {
    if (o.alive(round, w)) ++result.scores[w].survivedWith[o.survivors(round) - 1];
    else ++result.scores[w].deaths;
  }
}

bool readsPspace(std::span<const Warrior> warriors) {
  return std::any_of(warriors.begin(), warriors.end(), [](const Warrior& w) { return w.usesPspace(); });
}

}  // namespace

BattleResult Mars::fight(std::span<const Warrior> warriors, const BattleOptions& options) const {
  if (readsPspace(warriors)) return fightInTurn(warriors, options);
  Team team(settings_, warriors.size(), options);
  return fight(warriors, options, team);
}

// With P-space a round depends on the ones before it.
BattleResult Mars::fightInTurn(std::span<const Warrior> warriors, const BattleOptions& options) const {
  const std::size_t n = warriors.size();
  BattleResult result;
  result.scores.assign(n, WarriorScore{std::vector<std::uint64_t>(n, 0), 0});
  RoundPlanner planner(settings_, warriors, options);
  PspaceState state(settings_, warriors);
  Engine engine(settings_, n);
  Outcomes outcome;
  outcome.reset(1, n);
  for (std::uint64_t r = 0; r < settings_.rounds; ++r) {
    playRound(engine, warriors, planner.next(), &state, outcome, 0);
    tally(result, outcome, 0);
  }
  return result;
}

// Rounds are independent unless a warrior can read P-space, so the placements are drawn in
// order first and the rounds then run side by side; the tally is the same either way.
BattleResult Mars::fight(std::span<const Warrior> warriors, const BattleOptions& options, Team& team) const {
  const std::size_t n = warriors.size();
  State& s = *team.state_;
  if (s.spent || !(s.settings == settings_) || s.warriors != n) return fight(warriors, options);
  if (readsPspace(warriors)) {
    s.end();  // its helpers go now rather than wait out the battle
    return fightInTurn(warriors, options);
  }
  BattleResult result;
  result.scores.assign(n, WarriorScore{std::vector<std::uint64_t>(n, 0), 0});
  RoundPlanner planner(settings_, warriors, options);
  if (!s.engines[0]) s.engines[0].emplace(settings_, n);
  Repeats repeats(settings_, n);
  std::vector<RoundSetup> plan;
  Outcomes outcomes;
  std::vector<std::size_t> fresh;  // the rounds of the block that are played
  for (std::uint64_t done = 0; done < settings_.rounds;) {
    const std::uint64_t block = std::min(kBlock, settings_.rounds - done);
    plan.clear();
    for (std::uint64_t i = 0; i < block; ++i) plan.push_back(planner.next());
    outcomes.reset(plan.size(), n);
    fresh.clear();
    for (std::size_t r = 0; r < plan.size(); ++r)
      if (repeats.first(plan[r])) fresh.push_back(r);
    if (!fresh.empty()) s.run(Job{warriors, &plan, &fresh, &outcomes}, done + block == settings_.rounds);
    for (const std::size_t r : fresh) repeats.played(plan[r], outcomes, r);
    for (std::size_t r = 0; r < plan.size(); ++r) {
      repeats.repeat(plan[r], outcomes, r);
      tally(result, outcomes, r);
    }
    done += block;
  }
  s.end();
  return result;
}

}  // namespace quorvane::mars
