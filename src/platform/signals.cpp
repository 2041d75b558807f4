#include "signals.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool foreign_handlers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool foreign_handlers = true;
#else
constexpr bool foreign_handlers = false;
#endif
#else
constexpr bool foreign_handlers = false;
#endif

constexpr int defaulted_signals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU};

// One bit per signal number, 1 to 64. Bits are only ever set: a signal whose handler went back
// to the default is set again in a child, which costs one call and is never wrong.
using SignalBits = std::uint64_t;
static_assert(NSIG - 1 <= 64, "a signal number beyond the bits kept");
std::atomic<SignalBits> caught_bits{0};
std::atomic<SignalBits> changed_bits{0};
std::atomic<SignalBits> inherited_bits{0};
static_assert(std::atomic<SignalBits>::is_always_lock_free, "the bits are read in a vfork child");

constexpr SignalBits bit(int signal_number) { return SignalBits{1} << (signal_number - 1); }

constexpr SignalBits defaulted_bits() {
  SignalBits bits = 0;
  for (const int signal_number : defaulted_signals) bits |= bit(signal_number);
  return bits;
}

// Whether the action runs a handler of this process's.
bool catches(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void to_default(int signal_number) {
  struct sigaction defaulted {};
  defaulted.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &defaulted, nullptr);
}

}  // namespace

int set_signal_action(int signal_number, const struct sigaction* action, struct sigaction* old) {
  // Noted before the kernel is asked: a child started from another thread in between resets
  // one signal too many rather than keeping a handler of ours.
  if (action != nullptr && signal_number >= 1 && signal_number < NSIG) {
    changed_bits.fetch_or(bit(signal_number));
    if (catches(*action)) caught_bits.fetch_or(bit(signal_number));
  }
  return ::sigaction(signal_number, action, old);
}

bool defaulted_for_children(int signal_number) {
  return signal_number >= 1 && signal_number < NSIG && (defaulted_bits() & bit(signal_number)) != 0;
}

void note_inherited_dispositions() {
  static std::once_flag noted;
  std::call_once(noted, [] {
    SignalBits bits = 0;
    for (const int signal_number : defaulted_signals) {
      struct sigaction now {};
      if (::sigaction(signal_number, nullptr, &now) != 0) continue;
      if (now.sa_handler != SIG_DFL) bits |= bit(signal_number);
    }
    inherited_bits.fetch_or(bits);
  });
}

void default_signals_for_child() {
  if (foreign_handlers) {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (defaulted_for_children(signal_number)) {
        to_default(signal_number);
        continue;
      }
      struct sigaction now {};
      if (::sigaction(signal_number, nullptr, &now) == 0 && catches(now)) to_default(signal_number);
    }
  } else {
    const SignalBits reset =
        caught_bits.load() | (defaulted_bits() & (changed_bits.load() | inherited_bits.load()));
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if ((reset & bit(signal_number)) != 0) to_default(signal_number);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace platform
