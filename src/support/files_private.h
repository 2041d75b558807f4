// What the end of the program and the process runner need from the file layer.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "failure.h"
#include "platform/dos_error.h"

namespace support {

// The failure code of a DOS error number, by the system's table.
FailureCode code_for_dos_error(platform::DosError error);

// A DOS fault becomes the failure its error stands for. One the user has to learn the cause
// of (a full disk, a pipe given as a file) is said on the screen first, naming the file, when
// there is a name; the faults a program expects (a file that is not there) go quietly.
[[noreturn]] void raise_dos_failure(const platform::DosFault& fault, std::string_view name, FailureCode code);

// What the DOS calls inside `action` fault with comes out as a failure. `on_fault` sees the
// fault first (to tidy up, or to name another code than the table's); it gives the code, or
// nothing for the table's.
struct TableCode {
  std::optional<FailureCode> operator()(const platform::DosFault&) const { return std::nullopt; }
};

template <class Action, class OnFault = TableCode>
decltype(auto) as_failure(std::string_view name, Action&& action, OnFault&& on_fault = {}) {
  try {
    return std::forward<Action>(action)();
  } catch (const platform::DosFault& fault) {
    const std::optional<FailureCode> code = on_fault(fault);
    raise_dos_failure(fault, name, code ? *code : code_for_dos_error(fault.error));
  }
}

// Closes every open file, most recent first, ignoring any failure of the closing.
void close_all_files_quietly();

}  // namespace support
