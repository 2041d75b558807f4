#include "interpreter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "builtins.h"
#include "listing.h"
#include "platform/cp437.h"
#include "platform/descriptor.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "platform/file_times.h"
#include "platform/process.h"
#include "terminal.h"

namespace shell {
namespace {

// Deep enough for any batch file that calls itself on purpose, shallow enough that one that
// calls itself by mistake ends with a message instead of exhausting the stack.
constexpr std::size_t max_batch_depth = 200;

}  // namespace

namespace {

// A word without letters ("800", "-1") names only an entry of its own name, so that whether
// one is there, the word crosses the same.
bool without_letters(std::string_view word) {
  return std::none_of(word.begin(), word.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

// A program's argument: a DOS name of an existing file or folder becomes its Linux path; any
// other word, and a switch, crosses as its UTF-8 text. A one-part name is looked up in the
// current folder's cached names, so that a battle's dozen options cost no folder reads.
std::string Interpreter::linux_argument(const Argument& argument) {
  if (argument.option || argument.text.empty() || platform::dos_device(argument.text)) {
    return platform::cp437_to_utf8(argument.text);
  }
  if (!platform::has_separator(argument.text) && argument.text != "." && argument.text != "..") {
    if (without_letters(argument.text)) return argument.text;
    if (auto name = search_.entry(".", argument.text)) return *name;
    return platform::cp437_to_utf8(argument.text);
  }
  try {
    const platform::HostPath found = platform::resolve_dos_name(argument.text);
    if (found.exists) return found.path;
  } catch (const platform::DosFault&) {
  }
  return platform::cp437_to_utf8(argument.text);
}

namespace {

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string_view line : text_lines(text)) lines.emplace_back(line);
  return lines;
}

}  // namespace

void Interpreter::message(std::string_view text) const {
  platform::write_all(2, platform::cp437_to_utf8(text) + "\r\n");
}

std::string Interpreter::prompt() const {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ">";
  return platform::linux_text_to_cp437(buffer) + ">";
}

void Interpreter::run_line(std::string_view text) {
  try {
    execute(parse_line(text, ParseMode::CommandLine), Streams{});
  } catch (const OutputFailure& failure) {
    lose_output(1, failure.error);
  }
}

void Interpreter::run_interactive() {
  while (!leaving_) {
    Output(1).write(prompt());
    const auto line = read_typed_line();
    if (!line) break;
    run_line(platform::linux_text_to_cp437(*line));
  }
}

void Interpreter::leave() {
  leaving_ = true;
  ++transfers_;
}

void Interpreter::go_to(std::string_view label) {
  if (frames_.empty()) return;
  if (!label.empty() && label.front() == ':') label.remove_prefix(1);
  Frame& frame = frames_.back();
  ++transfers_;
  const std::vector<Line>& lines = frame.script->lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Command& command = lines[i].stages.front().command;
    if (command.kind == CommandKind::Label && platform::dos_names_equal(command.label, label)) {
      frame.next = i + 1;
      return;
    }
  }
  message("Label not found");
  frame.next = lines.size();
}

namespace {

// A DOS error that no command caught for itself, in the words DOS would use.
std::string_view dos_error_text(platform::DosError error) {
  switch (error) {
    case platform::DosError::FileNotFound: return "File not found";
    case platform::DosError::PathNotFound: return "Path not found";
    case platform::DosError::AccessDenied: return "Access denied";
    case platform::DosError::NotEnoughMemory: return "Insufficient memory";
    case platform::DosError::TooManyOpenFiles: return "Too many open files";
    default: return "General failure";
  }
}

}  // namespace

void Interpreter::execute(const Line& line, Streams streams) {
  try {
    carry_out(line, streams);
  } catch (const platform::DosFault& fault) {
    message(dos_error_text(fault.error));
  } catch (const std::bad_alloc&) {
    message("Insufficient memory");
  }
}

void Interpreter::carry_out(const Line& line, Streams streams) {
  if (!line.error.empty()) {
    message(line.error);
    return;
  }
  if (line.stages.size() == 1) {
    run_stage(line.stages.front(), streams);
    return;
  }
  // As DOS does it, one stage after the other through a file; here one that has no name.
  int input = streams.input;
  std::vector<platform::OwnedDescriptor> held;
  for (std::size_t i = 0; i < line.stages.size(); ++i) {
    const bool last = i + 1 == line.stages.size();
    int output = streams.output;
    if (!last) {
      output = held.emplace_back(::memfd_create("qcmd-pipe", MFD_CLOEXEC)).get();
      if (output < 0) {
        message("Insufficient memory");
        return;
      }
    }
    run_stage(line.stages[i], Streams{input, output});
    if (last) break;
    ::lseek(output, 0, SEEK_SET);
    input = output;
  }
}

int Interpreter::open_redirection(const Redirection& redirection) {
  const std::string name = expand_text(redirection.target);
  if (const auto device = platform::dos_device(name)) {
    const auto access = redirection.kind == RedirectionKind::Input ? platform::DosAccess::Read : platform::DosAccess::Write;
    try {
      return platform::dos_open_device(*device, access);
    } catch (const platform::DosFault&) {
      message("Device not available");
      return -1;
    }
  }
  platform::HostPath where;
  try {
    where = platform::resolve_dos_name(name);
  } catch (const platform::DosFault&) {
    message("Path not found");
    return -1;
  }
  if (redirection.kind == RedirectionKind::Input) {
    if (!where.exists || where.is_directory) {
      message("File not found");
      return -1;
    }
    try {
      return platform::host_open_for_reading(where.path);
    } catch (const platform::DosFault& fault) {
      message(fault.cause.empty() ? "File not found" : "Access denied - " + name);
      return -1;
    }
  }
  if (where.is_directory) {
    message("File creation error");
    return -1;
  }
  // The file is the folder's own: a link under its name is replaced, never written through,
  // and a pipe or a device is refused rather than waited on.
  const auto start =
      redirection.kind == RedirectionKind::Append ? platform::WriteStart::AtEnd : platform::WriteStart::Empty;
  try {
    return platform::host_open_for_writing(where.path, start);
  } catch (const platform::DosFault& fault) {
    if (!fault.cause.empty()) {
      message("File creation error - " + name + ": " + fault.cause);
    } else {
      message(fault.error == platform::DosError::AccessDenied ? "Access denied" : "File creation error");
    }
    return -1;
  }
}

// Output that could not be written ends everything: a results file with a hole in it must not
// be read as if it were whole. The message names the file and the cause.
void Interpreter::lose_output(int output_fd, int error) {
  const auto name = output_names_.find(output_fd);
  const std::string where = name != output_names_.end() ? name->second : std::string("standard output");
  message("Write failure on " + where + ": " + platform::linux_text_to_cp437(std::strerror(error)));
  output_lost_ = true;
  leave();
}

void Interpreter::run_stage(const Stage& stage, Streams streams) {
  std::vector<platform::OwnedDescriptor> opened;
  bool all_opened = true;
  for (const Redirection& redirection : stage.redirections) {
    const int fd = open_redirection(redirection);
    if (fd < 0) {
      all_opened = false;
      break;
    }
    opened.emplace_back(fd);
    if (redirection.kind == RedirectionKind::Input) {
      streams.input = fd;
      continue;
    }
    output_names_[fd] = expand_text(redirection.target);
    streams.output = fd;
  }
  if (all_opened) {
    try {
      run(stage.command, streams);
    } catch (const OutputFailure& failure) {
      lose_output(streams.output, failure.error);
    }
  }
  // Some file systems tell of a write that did not reach the disk only at the close.
  for (platform::OwnedDescriptor& owned : opened) {
    const int fd = owned.get();
    const bool output = output_names_.count(fd) != 0;
    const int error = owned.close();
    if (error != 0 && output && !output_lost_) lose_output(fd, error);
    output_names_.erase(fd);
  }
}

bool Interpreter::expand(const Word& word, std::string& value) const {
  value.clear();
  for (const Piece& piece : word.pieces) {
    switch (piece.kind) {
      case PieceKind::Text: value += piece.text; break;
      case PieceKind::Parameter: {
        if (frames_.empty()) break;
        const auto& parameters = frames_.back().parameters;
        if (static_cast<std::size_t>(piece.parameter) < parameters.size()) value += parameters[piece.parameter];
        break;
      }
      case PieceKind::ForVariable:
        if (binding_.active && binding_.variable == piece.text[0]) {
          value += binding_.value;
          break;
        }
        value += "%" + piece.text;
        break;
      case PieceKind::Environment:
        if (const auto found = platform::environment_value(platform::cp437_upper(piece.text), platform::NameCase::AnyCase)) {
          value += platform::linux_text_to_cp437(*found);
        }
        break;
    }
  }
  // A word that came to nothing is no argument, as after DOS's text substitution; a quoted
  // one stays.
  return !value.empty() || word.quoted;
}

std::string Interpreter::expand_text(const Word& word) const {
  std::string value;
  expand(word, value);
  return value;
}

bool Interpreter::test(const Command& command) {
  if (command.condition == Condition::Exist) return file_exists(expand_text(command.left));
  return expand_text(command.left) == expand_text(command.right);
}

void Interpreter::run(const Command& command, Streams streams) {
  switch (command.kind) {
    case CommandKind::Empty:
    case CommandKind::Label:
    case CommandKind::Rem: return;
    case CommandKind::If:
      if (test(command) != command.negated) run(*command.body, streams);
      return;
    case CommandKind::For: run_for(command, streams); return;
    case CommandKind::Simple: break;
  }
  Invocation invocation;
  invocation.streams = streams;
  invocation.arguments.reserve(command.words.size());
  std::string value;
  for (const Word& word : command.words) {
    if (!expand(word, value)) continue;
    if (invocation.name.empty() && invocation.arguments.empty() && !value.empty()) {
      invocation.name = std::move(value);
      continue;
    }
    invocation.arguments.push_back(Argument{std::move(value), word.option});
  }
  invocation.tail = expand_text(command.tail);
  dispatch(invocation, CallMode::Plain);
}

void Interpreter::run_for(const Command& command, Streams streams) {
  std::vector<std::string> items;
  std::string value;
  for (const Word& word : command.set) {
    if (!expand(word, value)) continue;
    const platform::SplitName split = platform::split_dos_name(value);
    if (!platform::has_wildcards(split.last)) {
      items.push_back(value);
      continue;
    }
    try {
      for (const std::string& name : matching_files(split.folder, split.last, Order::ByName)) {
        items.push_back(split.folder + name);
      }
    } catch (const platform::DosFault&) {
    }
  }
  const int transfers = transfers_;
  for (const std::string& item : items) {
    binding_ = Binding{command.variable, item, true};
    run(*command.body, streams);
    if (transfers_ != transfers || leaving_) break;
  }
  binding_ = Binding{};
}

void Interpreter::dispatch(const Invocation& invocation, CallMode mode) {
  if (invocation.name.empty()) return;
  if (const BuiltIn* builtin = find_builtin(invocation.name)) {
    builtin->handler(*this, invocation);
    return;
  }
  const auto program = search_.find(invocation.name);
  if (!program) {
    message("Bad command or file name");
    return;
  }
  if (program->kind == ProgramKind::Native) {
    run_native(*program, invocation);
    return;
  }
  run_batch(*program, invocation);
  // A batch file started without "call" from another one takes its place, as on DOS.
  if (mode == CallMode::Plain && !frames_.empty()) {
    frames_.back().next = frames_.back().script->lines.size();
    ++transfers_;
  }
}

void Interpreter::run_native(const Program& program, const Invocation& invocation) {
  std::vector<std::string> arguments;
  arguments.reserve(invocation.arguments.size());
  for (const Argument& argument : invocation.arguments) arguments.push_back(linux_argument(argument));
  platform::ChildStreams streams;
  if (invocation.streams.input != 0) streams.input = invocation.streams.input;
  if (invocation.streams.output != 1) streams.output = invocation.streams.output;
  // Into a file the program's output goes through us, so that a write that fails there (a full
  // disk) is known here and ends the batch, whatever the program does about its own failure.
  const int output = invocation.streams.output;
  struct stat st {};
  const bool into_file = ::fstat(output, &st) == 0 && S_ISREG(st.st_mode);
  int status = 0;
  try {
    if (!into_file) {
      status = platform::run_program(program.path, arguments, streams);
    } else {
      platform::Captured captured;
      captured.output = true;
      const Output into = Output::into_file(output);
      status = platform::run_program_captured(program.path, arguments, streams, captured,
                                              [&into](platform::ChildStream, std::string_view bytes) { into.write(bytes); });
    }
  } catch (const platform::DosFault&) {
    message("Bad command or file name");
    return;
  }
  // A program that could not write its own output (an interpreter below this one, a
  // simulator) has said so: its output is incomplete, and so is ours.
  if (status == platform::output_lost_status) {
    output_lost_ = true;
    leave();
  }
}

// A batch file is read and parsed once while it stays the same file with the same times and
// size: a "call" of it for every battle reads nothing. One that was edited, or replaced by
// another under its name, is read again. So is one read soon after it last changed, whose
// next change may keep its times (within one step of the file system's clock): its text is
// read at every call then, and only parsed again when it differs.
std::shared_ptr<const Interpreter::Script> Interpreter::load(const Program& program) {
  CachedScript& cached = scripts_[program.path];
  if (cached.script && cached.settled && cached.identity == program.identity) return cached.script;
  int fd = -1;
  try {
    fd = platform::host_open_for_reading(program.path);
  } catch (const platform::DosFault&) {
    return nullptr;
  }
  const platform::OwnedDescriptor owned(fd);
  // What was read is kept under the identity of the file it was read from: one edited in
  // between is read again at the next call.
  const auto identity = identity_of_descriptor(owned.get());
  if (!identity) return nullptr;
  const long long read_ns = platform::wall_clock_ns();
  std::string text = read_stream(owned.get());
  // A file last changed longer ago than its file system's settle gets a later time from any
  // change after it was read.
  const bool settled = read_ns - std::max(identity->modified_ns, identity->changed_ns) >
                       platform::times_settle_ns(program.path, identity->device);
  if (cached.script && cached.text == text) {
    cached.identity = *identity;
    cached.settled = settled;
    return cached.script;
  }
  auto script = std::make_shared<Script>();
  script->texts = split_lines(text);
  script->lines.reserve(script->texts.size());
  for (const std::string& line : script->texts) script->lines.push_back(parse_line(line, ParseMode::Batch));
  cached = CachedScript{*identity, settled, std::move(text), script};
  return script;
}

void Interpreter::run_batch(const Program& program, const Invocation& invocation) {
  const std::shared_ptr<const Script> script = load(program);
  if (!script) {
    message("Batch file missing");
    return;
  }
  if (frames_.size() >= max_batch_depth) {
    message("Batch files nested too deeply");
    return;
  }
  Frame frame{script, {invocation.name}, 0};
  for (const Argument& argument : invocation.arguments) frame.parameters.push_back(argument.text);
  // A "for" variable belongs to the line that set it, not to a batch file that line calls.
  // Its gotos are its own too: a "for" that called it goes on.
  const Binding outer = binding_;
  const int transfers = transfers_;
  binding_ = Binding{};
  frames_.push_back(std::move(frame));
  const std::size_t depth = frames_.size();
  while (!leaving_) {
    Frame& current = frames_.back();
    if (current.next >= script->lines.size()) break;
    const std::size_t index = current.next++;
    const Line& line = script->lines[index];
    const bool is_label = line.stages.front().command.kind == CommandKind::Label;
    if (echo_ && !line.silent && !is_label) Output(invocation.streams.output).write(prompt() + script->texts[index] + "\r\n");
    execute(line, invocation.streams);
    if (frames_.size() != depth) break;
  }
  frames_.pop_back();
  binding_ = outer;
  transfers_ = transfers;
}

}  // namespace shell
