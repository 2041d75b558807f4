// Signal dispositions set by this process, and the child's way back to the defaults.
#pragma once

#include <signal.h>

namespace platform {

// Sets a signal's action as sigaction does (the old one in *old when asked; no action only
// reads it), remembering that
// this process changed it. Every handler and every ignored signal of the system's own code is
// set here, so that a child started later knows which signals to give back their defaults
// without asking the kernel about all of them. Safe inside a signal handler.
int set_signal_action(int signal_number, const struct sigaction* action, struct sigaction* old = nullptr);

// The signals a fresh program gets at their defaults even where this process ignores or
// catches them.
bool defaulted_for_children(int signal_number);

// Reads, once, which of those signals this process was started with at other than their
// defaults (an ignored interrupt in a background job). Called in the parent before a child
// starts; a later call costs nothing.
void note_inherited_dispositions();

// In a child between vfork and exec (async-signal-safe, changes nothing the parent shares):
// every signal caught by a handler of this process, and every one of the signals above that is
// not at its default, goes back to its default; then the signal mask is emptied. In builds
// whose runtime installs handlers of its own (the sanitizers), every signal is looked at.
void default_signals_for_child();

}  // namespace platform
