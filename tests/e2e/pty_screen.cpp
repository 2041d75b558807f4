/*
 * Runs a program on a pseudo-terminal and plays the terminal for it: what the program writes comes
 * out of the master side, goes through feed() into a libvterm screen, and is read back from there
 * cell by cell. Nothing is read in the background. Output moves only while pump() runs, so the
 * wait functions pump between their checks, and a cell read without pumping shows the state of the
 * last pump. Rows and columns count from 1 for callers and from 0 in libvterm.
 * run_without_terminal uses pipes instead, for a program that is to find no terminal.
 */
#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Puts the code point's bits into one to four bytes, six to each byte after the first. U+263A
// gives E2 98 BA: 0xE0 | 2, 0x80 | 0x18, 0x80 | 0x3A.
std::string encode_utf8(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string trimmed(std::string text) {
  // For an empty or all-blank text find_last_not_of returns npos, and npos + 1 wraps to 0, so the
  // whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The pointers lead into the strings of texts, which must stay alive and unchanged as long as the
// result is used. The null at the end is what the exec functions need to find the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// An entry of extra replaces an inherited one of the same name. Names are compared with their '=',
// so TERM= does not hit TERMINFO=, and extra must hold NAME=value. The unset names are taken out
// last and so win over extra.
std::vector<std::string> environment_with(const std::vector<std::string>& extra, const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& entry : extra) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(entry);
  }
  for (const auto& name : unset) {
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
  }
  return env;
}

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // The convention of the shells: a program killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Reads until nothing is left, the other end is closed or an error comes. The descriptor has to be
// nonblocking, or the last read would wait for more.
void drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

}  // namespace

PtyScreen::PtyScreen(std::vector<std::string> argv, PtyOptions options) : rows_(options.rows), columns_(options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::tcgetattr(slave_, &initial_mode_);
  // -1 stands for no pipe; the child and the parent both test for it after the fork.
  int err_pipe[2] = {-1, -1};
  if (options.stderr_to_pipe && ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");

  // Built before the fork, so the child has little to do before exec. The strings must live on to
  // the execve call, as c_argv and c_env only point into them.
  std::vector<std::string> env = environment_with(options.environment, options.unset);
  std::vector<char*> c_argv = c_strings(argv);
  std::vector<char*> c_env = c_strings(env);
  const std::string directory = options.directory.string();

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    // Makes the slave the controlling terminal of a new session and the child's standard input,
    // output and error. The exit codes 120, 121 and 122 tell which step before the program's own
    // start failed.
    if (::login_tty(slave_) != 0) ::_exit(120);
    // Has to come after login_tty, which would put standard error back on the terminal.
    if (err_pipe[1] >= 0) {
      ::dup2(err_pipe[1], STDERR_FILENO);
      ::close(err_pipe[0]);
      ::close(err_pipe[1]);
    }
    // From here on a relative path in argv[0] counts from the new directory; execve does not
    // search PATH.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(121);
    ::execve(c_argv[0], c_argv.data(), c_env.data());
    ::_exit(122);
  }
  // The slave stays open here too, so its mode can be read after the program has ended.
  if (err_pipe[1] >= 0) {
    ::close(err_pipe[1]);
    stderr_pipe_ = err_pipe[0];
    ::fcntl(stderr_pipe_, F_SETFL, ::fcntl(stderr_pipe_, F_GETFL) | O_NONBLOCK);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer and does not copy the struct. All objects share it,
  // and the user pointer given below tells them apart.
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
    return on_termprop(static_cast<int>(prop), value, user);
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The callbacks are set before the reset, so the properties it sets, such as the visible cursor,
  // already arrive in on_termprop.
  vterm_screen_reset(screen_, 1);
}

PtyScreen::~PtyScreen() {
  // running() also collects a child that has ended, so the kill and the wait go only to a process
  // that is still ours to wait for.
  if (running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
  for (int fd : {master_, slave_, stderr_pipe_}) {
    if (fd >= 0) ::close(fd);
  }
}

int PtyScreen::on_termprop(int prop, void* value, void* user) {
  auto* self = static_cast<PtyScreen*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = static_cast<VTermValue*>(value)->boolean != 0;
  if (prop == VTERM_PROP_TITLE) {
    // Before 0.2 the title comes whole; from 0.2 on in fragments, the first one marked.
#if VTERM_VERSION_MAJOR == 0 && VTERM_VERSION_MINOR < 2
    const char* text = static_cast<VTermValue*>(value)->string;
    self->title_ = text != nullptr ? text : "";
#else
    const VTermStringFragment& fragment = static_cast<VTermValue*>(value)->string;
    if (fragment.initial) self->title_.clear();
    self->title_.append(fragment.str, fragment.len);
#endif
  }
  // Tells libvterm that the property has been handled.
  return 1;
}

void PtyScreen::type(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      // The master side is nonblocking, so a full buffer gives EAGAIN. Pumping takes the program's
      // output meanwhile; otherwise it could be stuck writing and never get to read its keys.
      if (errno == EINTR || errno == EAGAIN) {
        pump(5ms);
        continue;
      }
      throw std::runtime_error("writing to the terminal failed");
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Goes straight to the process, past the terminal, and so works whatever the terminal's mode makes
// of typed control keys.
void PtyScreen::send_signal(int signal_number) { ::kill(pid_, signal_number); }

void PtyScreen::resize(int rows, int columns) {
  // Output written for the old size has to be taken in while the emulated screen still has that
  // size. The screen is then resized before the ioctl, because that call makes the program redraw.
  pump(20ms);
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows_, columns_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyScreen::feed(std::string_view bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

// Runs for the whole duration even if output comes early, but does one round even for 0 ms.
void PtyScreen::pump(milliseconds duration) {
  const auto end = Clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
    pollfd fd{master_, POLLIN, 0};
    // Kept from going below 0, since poll takes a negative timeout as waiting without end.
    const int ready = ::poll(&fd, 1, static_cast<int>(std::max<long>(0, left.count())));
    if (ready > 0 && (fd.revents & POLLIN) != 0) {
      std::string bytes;
      drain(master_, bytes);
      feed(bytes);
    }
    read_stderr();
    if (Clock::now() >= end) return;
    if (ready > 0 && (fd.revents & POLLIN) == 0) std::this_thread::sleep_for(5ms);  // hang-up: no busy loop
  }
}

// Takes in what has already arrived before the first check. The condition is checked again after
// the last pump, so output that comes just before the deadline still counts.
bool PtyScreen::wait_until(const std::function<bool()>& condition, milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  pump(0ms);
  while (!condition()) {
    if (Clock::now() >= end) return false;
    pump(10ms);
  }
  return true;
}

bool PtyScreen::wait_for_text(int row, std::string_view text, milliseconds timeout) {
  return wait_until([&] { return row_text(row).find(text) != std::string::npos; }, timeout);
}

bool PtyScreen::wait_for_row(int row, std::string_view text, milliseconds timeout) {
  // Trailing blanks do not count on either side; leading ones do.
  return wait_until([&] { return row_trimmed(row) == trimmed(std::string(text)); }, timeout);
}

// Gives the first row with the text, or 0 for none, as rows start at 1. A text that wraps over two
// rows is not found.
int PtyScreen::row_of(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

bool PtyScreen::wait_for_anywhere(std::string_view text, milliseconds timeout) {
  return wait_until([&] { return row_of(text) != 0; }, timeout);
}

std::string PtyScreen::cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // A cell never written comes out as a blank like a written one; only written() tells them apart.
  if (cell.chars[0] == 0) return " ";
  std::string out;
  // A cell can hold a character and its combining marks. The list ends with a 0 unless it is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) out += encode_utf8(cell.chars[i]);
  return out;
}

bool PtyScreen::written(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0] != 0;
}

std::string PtyScreen::row_text(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) out += cell(row, column);
  return out;
}

std::string PtyScreen::row_trimmed(int row) const { return trimmed(row_text(row)); }

std::string PtyScreen::screen_text() const {
  std::ostringstream out;
  for (int row = 1; row <= rows_; ++row) out << (row < 10 ? " " : "") << row << "|" << row_trimmed(row) << "\n";
  return out.str();
}

CellColours PtyScreen::colours(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  CellColours out;
  // Only palette colours other than the default are passed on. Otherwise the field keeps its
  // initial value, which screen_given_back expects to be -1.
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) out.foreground = cell.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) out.background = cell.bg.indexed.idx;
  return out;
}

PtyScreen::Cursor PtyScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return Cursor{pos.row + 1, pos.col + 1};
}

// waitpid hands out the status once only, so it is kept in exit_status_, and later calls answer
// from there without asking for the pid again.
bool PtyScreen::running() {
  if (exit_status_) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    exit_status_ = exit_status_of(status);
    return false;
  }
  return true;
}

// After a timeout exit_status_ is still empty, and the caller gets no value.
std::optional<int> PtyScreen::wait_exit(milliseconds timeout) {
  wait_until([&] { return !running(); }, timeout);
  pump(20ms);  // what the program wrote last
  return exit_status_;
}

termios PtyScreen::current_mode() const {
  termios mode{};
  ::tcgetattr(slave_, &mode);
  return mode;
}

std::string PtyScreen::mode_differences() const {
  const termios now = current_mode();
  std::ostringstream out;
  if (now.c_iflag != initial_mode_.c_iflag) out << "iflag " << std::hex << initial_mode_.c_iflag << " -> " << now.c_iflag << "; ";
  if (now.c_oflag != initial_mode_.c_oflag) out << "oflag " << std::hex << initial_mode_.c_oflag << " -> " << now.c_oflag << "; ";
  if (now.c_lflag != initial_mode_.c_lflag) out << "lflag " << std::hex << initial_mode_.c_lflag << " -> " << now.c_lflag << "; ";
  if (now.c_cflag != initial_mode_.c_cflag) out << "cflag " << std::hex << initial_mode_.c_cflag << " -> " << now.c_cflag << "; ";
  for (int i = 0; i < NCCS; ++i) {
    // std::hex stays in force on the stream, so the switch back to decimal is needed. Without the
    // int casts the values would be printed as characters.
    if (now.c_cc[i] != initial_mode_.c_cc[i]) out << "c_cc[" << std::dec << i << "] " << int(initial_mode_.c_cc[i]) << " -> " << int(now.c_cc[i]) << "; ";
  }
  return out.str();
}

// Feeds the emulator only; the program sees nothing of it. It overwrites the screen and counts on
// a blank bottom row, because P must stand alone after the scroll.
std::string PtyScreen::screen_given_back() {
  std::string problems;
  if (!cursor_visible_) problems += "cursor hidden; ";
  // What a program that comes next writes: at the bottom row a line end scrolls the whole
  // screen only when no scroll region is left in force.
  const std::string bottom = std::to_string(rows_);
  feed("\x1b[" + bottom + ";1HP\r\n");
  if (row_trimmed(rows_ - 1) != "P") problems += "the bottom row does not scroll (scroll region left); ";
  // Q takes on whatever colours are still in force, and the cell is then asked for them.
  feed("Q");
  const CellColours after = colours(rows_, 1);
  if (after.foreground != -1 || after.background != -1) problems += "colours not reset; ";
  // W fills the last column, so X must wrap, scroll the screen and stand alone on the bottom row.
  // Without wrapping, X would stay on the row of the Q.
  feed("\x1b[" + bottom + ";" + std::to_string(columns_) + "HWX");
  if (row_trimmed(rows_) != "X") problems += "no wrapping at the row end; ";
  return problems;
}

void PtyScreen::read_stderr() {
  if (stderr_pipe_ >= 0) drain(stderr_pipe_, stderr_);
}

std::string PtyScreen::stderr_text() {
  read_stderr();
  return stderr_;
}

// Collects output, error text and exit status of a program run on pipes. If it has not ended by
// the timeout it is killed, and the status is -1.
PlainRun run_without_terminal(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                              milliseconds timeout) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> args = argv;
  std::vector<char*> c_argv = c_strings(args);
  const std::string dir = directory.string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Reading from it gives the end of input at once, so the program cannot wait for keys.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::setsid();  // no controlling terminal either
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(121);
    ::execv(c_argv[0], c_argv.data());
    ::_exit(122);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  PlainRun run;
  const auto end = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Both pipes are watched together, so the program cannot get stuck on one that is full while
    // the other is read. The short timeout lets the loop look for its end as well.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    ::poll(fds, 2, 10);
    char buffer[4096];
    if ((fds[0].revents & POLLIN) != 0) {
      const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
      if (n > 0) run.out.append(buffer, static_cast<std::size_t>(n));
    }
    if ((fds[1].revents & POLLIN) != 0) {
      const ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
      if (n > 0) run.err.append(buffer, static_cast<std::size_t>(n));
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.status = exit_status_of(status);
      break;
    }
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      run.status = -1;
      break;
    }
  }
  ::fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  ::fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);
  // Fetches what came between the last read and the end. The pipes are nonblocking by now, so this
  // returns even if another process still holds a write end.
  drain(out_pipe[0], run.out);
  drain(err_pipe[0], run.err);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return run;
}

}  // namespace e2e
