/*
 * Keeps the open files as records in one list, found by number, and moves bytes between callers
 * and the DOS file services. Opening checks the name, number and mode, and lists the record only
 * once the file is ready. Reading goes through peek and advance over a 128-byte block, while
 * writing goes through write_bytes, unbuffered, at the record's own position. as_failure turns the
 * faults of platform calls into failures. Closing a written disk file cuts it at that position, so
 * the position may only move after a write that succeeded.
 */
#include "files.h"

#include <array>
#include <list>
#include <optional>

#include "console.h"
#include "failure.h"
#include "files_private.h"
#include "platform/dos_error.h"
#include "platform/dos_fs.h"
#include "platform/dos_names.h"
#include "text.h"

namespace support {
namespace {

using platform::DosFault;
using enum FailureCode;

constexpr std::size_t block_size = 128;
constexpr unsigned char end_of_text = 26;
constexpr unsigned char carriage_return = 13;
constexpr unsigned char line_feed = 10;
constexpr unsigned char tab_byte = 9;
constexpr std::size_t number_field_width = 255;

enum class Kind { Disk, CharDevice, Named };
enum class Named { None, Null, Keyboard, Screen, Console, Printer, Serial };

// The unread bytes are buffer[next] up to but not including buffer[filled]. `position` has two
// uses: for input it is the file offset of buffer[0], and for output and appending it is where the
// next write goes and where closing cuts the file.
struct OpenFile {
  int number = 0;
  platform::DosHandle handle = -1;
  Kind kind = Kind::Disk;
  Named device = Named::None;
  FileMode mode = FileMode::Input;
  std::string name;  // as it was opened, for the messages
  std::uint32_t position = 0;
  std::array<unsigned char, block_size> buffer{};
  std::size_t filled = 0;
  std::size_t next = 0;
  // Output that replaces a file whole (file_open_replacing).
  std::optional<platform::DosReplacement> replacing;
};

// List nodes do not move, so a pointer from find_file stays valid while other files are opened and
// closed. New records go to the front, which makes closing run from the most recent file to the
// oldest.
std::list<OpenFile>& open_files() {
  static std::list<OpenFile> files;
  return files;
}

OpenFile* find_file(int number) {
  for (OpenFile& f : open_files()) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

OpenFile& file_for_reading(int number) {
  OpenFile* f = find_file(number);
  if (f == nullptr) raise_failure(FileNotOpen);
  if (f->kind == Kind::Named && f->device != Named::Keyboard) raise_failure(WrongFileMode);
  if (f->mode != FileMode::Input) raise_failure(WrongFileMode);
  return *f;
}

OpenFile& file_for_writing(int number) {
  OpenFile* f = find_file(number);
  if (f == nullptr) raise_failure(FileNotOpen);
  if (f->mode == FileMode::Input) raise_failure(WrongFileMode);
  return *f;
}

// Expects upper case and looks at the first five bytes alone, so "LPT1:X" is the printer too,
// while "SCRN" without its colon is not a device here and goes on to the disk path.
Named named_device(std::string_view upper_name) {
  if (upper_name.size() < 5) return Named::None;
  const std::string_view head = upper_name.substr(0, 5);
  if (head == "NULL:") return Named::Null;
  if (head == "KYBD:") return Named::Keyboard;
  if (head == "SCRN:") return Named::Screen;
  if (head == "CONS:") return Named::Console;
  if (head == "LPT1:" || head == "LPT2:" || head == "LPT3:") return Named::Printer;
  if (head == "COM1:" || head == "COM2:" || head == "COM3:" || head == "COM4:") return Named::Serial;
  return Named::None;
}

// The keyboard takes Input alone and the other devices Output alone; appending is refused for all
// of them. A printer does open: its first write that is not empty raises DeviceNotAvailable in
// write_bytes.
void open_named(OpenFile& f, Named device) {
  f.kind = Kind::Named;
  f.device = device;
  if (f.mode == FileMode::Append) raise_failure(WrongFileMode);
  if (device == Named::Serial) raise_failure(DeviceNotAvailable);
  const bool input_device = device == Named::Keyboard;
  if (input_device != (f.mode == FileMode::Input)) raise_failure(WrongFileMode);
}

void open_on_disk(OpenFile& f, const std::string& name, std::string_view shown_name) {
  using platform::DosAccess;
  // Appending needs ReadWrite because append_position reads the tail of the file before anything
  // is written.
  const DosAccess access = f.mode == FileMode::Input    ? DosAccess::Read
                           : f.mode == FileMode::Output ? DosAccess::Write
                                                        : DosAccess::ReadWrite;
  as_failure(shown_name, [&] {
    if (f.mode == FileMode::Output) {
      // Made afresh: a link under the name goes, and nothing is written through it.
      f.handle = platform::dos_create(name);
    } else {
      try {
        f.handle = platform::dos_open(name, access);
      } catch (const DosFault& fault) {
        // Input and Append come here. A missing file is made for Append alone; for Input, and for
        // any other fault, the fault goes on to as_failure.
        if (fault.error != platform::DosError::FileNotFound || f.mode == FileMode::Input) throw;
        f.handle = platform::dos_create(name);
      }
    }
    f.kind = platform::dos_is_device(f.handle) ? Kind::CharDevice : Kind::Disk;
  });
}

// Where appending starts: over the first end-of-text byte of the last 256 bytes, if any.
std::uint32_t append_position(platform::DosHandle handle) {
  const std::uint32_t length = platform::dos_file_length(handle);
  // With a length of 1000 the search starts at 744, and a byte 26 found at index 200 of the tail
  // gives 944. The first write then lands on that byte, so the text added is not hidden behind an
  // old end mark.
  const std::uint32_t from = length > 256 ? length - 256 : 0;
  platform::dos_seek(handle, from);
  std::array<unsigned char, 256> tail{};
  const std::size_t got = platform::dos_read(handle, tail.data(), tail.size());
  for (std::size_t i = 0; i < got; ++i) {
    if (tail[i] == end_of_text) return from + static_cast<std::uint32_t>(i);
  }
  return length;
}

// file_open runs this inside as_failure and closes the handle again when it fails. Reading the
// first block here makes a disk read error show up at opening. A character device is not read
// until peek needs a byte.
void prepare(OpenFile& f) {
  switch (f.mode) {
    case FileMode::Output:
      f.position = 0;
      platform::dos_truncate(f.handle, 0);
      return;
    case FileMode::Append:
      if (f.kind == Kind::CharDevice) raise_failure(WrongFileMode);
      f.position = append_position(f.handle);
      return;
    case FileMode::Input:
      f.position = 0;
      if (f.kind == Kind::Disk) {
        f.filled = platform::dos_read(f.handle, f.buffer.data(), f.buffer.size());
        f.next = 0;
      }
      return;
  }
}

// The next unread byte, refilling the block when it is used up; nothing at the end.
std::optional<unsigned char> peek(OpenFile& f) {
  if (f.kind == Kind::Named) {
    // The keyboard device: one key is one byte, taken without echo.
    if (f.filled == 0) {
      std::string key;
      while (key.empty()) key = poll_key();
      f.buffer[0] = static_cast<unsigned char>(key[0]);
      f.filled = 1;
      f.next = 0;
    }
    return f.buffer[f.next];
  }
  // `position` moves past the used block before the seek: after a full first block it goes from 0
  // to 128. At the end of the file the read leaves `next` and `filled` both 0, so another peek
  // adds nothing to the position and tries the same place again.
  if (f.next == f.filled) {
    as_failure(f.name, [&] {
      f.position += static_cast<std::uint32_t>(f.next);
      platform::dos_seek(f.handle, f.position);
      f.filled = platform::dos_read(f.handle, f.buffer.data(), f.buffer.size());
      f.next = 0;
    });
    if (f.filled == 0) return std::nullopt;
  }
  return f.buffer[f.next];
}

void advance(OpenFile& f) {
  ++f.next;
  // Setting `filled` to 0 marks the key as used, and the next peek waits for a new one. Until then
  // repeated peeks return the same key, which the callers rely on when they look at a byte before
  // taking it.
  if (f.kind == Kind::Named) f.filled = 0;
}

bool take_if(OpenFile& f, unsigned char byte) {
  const auto c = peek(f);
  if (!c || *c != byte) return false;
  advance(f);
  return true;
}

// Takes a CR together with an LF right after it, or a CR alone. An LF with no CR before it stays
// unread.
void take_line_end(OpenFile& f) {
  if (take_if(f, carriage_return)) take_if(f, line_feed);
}

void skip_blanks(OpenFile& f) {
  while (take_if(f, ' ')) {
  }
}

// Looks without taking, so a byte 26 stays where it is and the next read that checks here fails
// with PastEnd again.
void fail_at_end(OpenFile& f) {
  const auto c = peek(f);
  if (!c || *c == end_of_text) raise_failure(PastEnd);
}

void append_checked(std::string& text, unsigned char byte) {
  // A text of exactly max_text_length bytes passes; the failure comes with the byte after it.
  if (text.size() == max_text_length) raise_failure(TextTooLong);
  text += static_cast<char>(byte);
}

// Between the quotes commas, line ends and byte 26 are plain text; only a quote or the end of the
// file closes the field. Blanks, tabs and LFs after it are dropped, then one comma or line end is
// taken. From "a,b" ,c the field is a,b and the next read starts at c.
std::string read_quoted(OpenFile& f) {
  advance(f);  // the opening quote
  std::string field;
  for (auto c = peek(f); c && *c != '"'; c = peek(f)) {
    append_checked(field, *c);
    advance(f);
  }
  take_if(f, '"');
  for (auto c = peek(f); c && (*c == ' ' || *c == tab_byte || *c == line_feed); c = peek(f)) advance(f);
  if (!take_if(f, ',')) take_line_end(f);
  return field;
}

// A comma or a line end is taken with the field, but a byte 26 stays for fail_at_end to find. Tabs
// and LFs are dropped, while blanks and quotes inside the field are kept: from ab "c",d the field
// is ab "c".
std::string read_plain(OpenFile& f) {
  std::string field;
  for (auto c = peek(f); c; c = peek(f)) {
    if (*c == ',') {
      advance(f);
      break;
    }
    if (*c == carriage_return) {
      take_line_end(f);
      break;
    }
    if (*c == end_of_text) break;
    advance(f);
    if (*c == tab_byte || *c == line_feed) continue;
    append_checked(field, *c);
  }
  return field;
}

void write_bytes(OpenFile& f, std::string_view bytes) {
  if (bytes.empty()) return;
  // Named devices have no DOS handle, so they must be dealt with before the seek below. Screen and
  // Console share write_text, the null device drops the bytes, and the position does not move for
  // any of them.
  if (f.kind == Kind::Named) {
    switch (f.device) {
      case Named::Printer: raise_failure(DeviceNotAvailable);
      case Named::Screen:
      case Named::Console: write_text(bytes); return;
      default: return;
    }
  }
  // A write that fails counts as not made: the position stays where the last whole write
  // ended, and closing cuts the file there, so that what was written before stays right.
  // A short write is an I/O error on a device and a full disk on a disk file.
  const auto short_write = [&f](const DosFault& fault) -> std::optional<FailureCode> {
    if (fault.error != platform::DosError::WriteFault && fault.error != platform::DosError::GeneralFailure) {
      return std::nullopt;
    }
    return f.kind == Kind::CharDevice ? DeviceIo : DiskFull;
  };
  as_failure(
      f.name,
      [&] {
        platform::dos_seek(f.handle, f.position);
        platform::dos_write(f.handle, bytes.data(), bytes.size());
      },
      short_write);
  f.position += static_cast<std::uint32_t>(bytes.size());
}

// A written file ends where writing stopped, as a zero-byte write leaves it on DOS.
void release(const OpenFile& f) {
  if (f.kind == Kind::Named) return;
  if (f.replacing && !f.replacing->fresh_path.empty()) {
    // Not closed by file_close_replacing: the file it was to replace stays as it was.
    platform::dos_abandon_replacement(*f.replacing);
    return;
  }
  // The cut happens even when nothing was written: a file opened for appending and closed at once
  // still loses the byte 26 that append_position found and everything after it.
  if (f.mode != FileMode::Input && f.kind == Kind::Disk) platform::dos_truncate(f.handle, f.position);
  platform::dos_close(f.handle);
}

// Takes the record out of the list first, so the number is free even when the close fails.
void close_record(std::list<OpenFile>::iterator it) {
  // A copy is needed because erase destroys the record, while release still needs its handle and
  // position and a failure message its name.
  const OpenFile f = *it;
  open_files().erase(it);
  as_failure(f.name, [&] { release(f); });
}

}  // namespace

FailureCode code_for_dos_error(platform::DosError error) {
  // Indexed by the DOS error number; a number past the table's end is an access error.
  static constexpr std::array<FailureCode, 34> table = {
      UnexpectedDos,     AccessError,       FileNotFound,  PathNotFound,  TooManyFiles,       //  0 to  4
      AccessError,       UnexpectedDos,     MemoryDamaged, OutOfMemory,   MemoryDamaged,      //  5 to  9
      MemoryDamaged,     UnexpectedDos,     UnexpectedDos, UnexpectedDos, DeviceUnavailable,  // 10 to 14
      DeviceUnavailable, AccessError,       AcrossDrives,  FileNotFound,  PermissionDenied,   // 15 to 19
      DeviceUnavailable, DiskNotReady,      UnexpectedDos, DiskMedia,     UnexpectedDos,      // 20 to 24
      DiskMedia,         DiskMedia,         DiskMedia,     OutOfPaper,    DiskMedia,          // 25 to 29
      DiskMedia,         DeviceIo,          PermissionDenied, PermissionDenied};              // 30 to 33
  const auto number = static_cast<std::size_t>(error);
  // DOS error 2 gives FileNotFound, shown as 53; number 34 is the first past the table and gives
  // AccessError, shown as 75.
  if (number >= table.size()) return AccessError;
  return table[number];
}

// The message needs both a cause and a name, so callers that pass an empty name to as_failure keep
// the failure quiet. The place recorded for a fault that comes through here is the line of the
// raise_failure call below, not the line of the file operation.
void raise_dos_failure(const DosFault& fault, std::string_view name, FailureCode code) {
  if (!fault.cause.empty() && !name.empty()) {
    write_message_line(concat_text(concat_text(name.substr(0, 255), ": "), fault.cause));
  }
  raise_failure(code);
}

void file_open(int number, std::string_view name, FileMode mode) {
  const std::string upper = upper_case(name.substr(0, 255));
  // A NUL byte would end the name on its way to Linux and open a file of another name.
  if (upper.empty() || upper.find_first_of(std::string_view("*?\0", 3)) != std::string::npos) raise_failure(BadFileName);
  // This must come before the disk is touched: opening for output empties the file, and a number
  // already in use may not cost the user its content.
  if (find_file(number) != nullptr) raise_failure(FileAlreadyOpen);
  OpenFile f;
  f.number = number;
  f.mode = mode;
  // The name as given is kept for messages; the upper-case form is the one that finds the device
  // or the file.
  f.name = std::string(name.substr(0, 255));
  if (const Named device = named_device(upper); device != Named::None) {
    open_named(f, device);
    open_files().push_front(f);
    return;
  }
  open_on_disk(f, upper, f.name);
  // A file that cannot be made ready is closed again, whatever the failure.
  try {
    as_failure(f.name, [&] { prepare(f); });
  } catch (const Failure&) {
    platform::dos_close(f.handle);
    throw;
  }
  open_files().push_front(f);
}

void file_open_replacing(int number, std::string_view name) {
  const std::string upper = upper_case(name.substr(0, 255));
  // The length 3 is spelled out because a view made from the literal alone would stop at the NUL
  // and leave it out of the search.
  if (upper.empty() || upper.find_first_of(std::string_view("*?\0", 3)) != std::string::npos) raise_failure(BadFileName);
  // A device has no old content to keep, so it is opened as plain output. Its record then has no
  // `replacing`, by which file_close_replacing knows to close it in the ordinary way.
  if (named_device(upper) != Named::None || platform::dos_device(upper)) return file_open(number, name, FileMode::Output);
  if (find_file(number) != nullptr) raise_failure(FileAlreadyOpen);
  OpenFile f;
  f.number = number;
  f.mode = FileMode::Output;
  f.name = std::string(name.substr(0, 255));
  f.replacing = as_failure(f.name, [&] { return platform::dos_begin_replacement(upper); });
  // `kind` keeps its default, Disk, and `position` starts at 0, so write_bytes and file_length
  // treat this record like any other disk file.
  f.handle = f.replacing->handle;
  open_files().push_front(f);
}

// The order matters: the record leaves the list, the new content is cut at the last whole write,
// and only then does it take the old file's place. A failed cut throws out of here, so an
// unfinished file never reaches the last step. A number that is not open does nothing.
void file_close_replacing(int number) {
  auto& files = open_files();
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->number != number) continue;
    if (!it->replacing) return close_record(it);
    const OpenFile f = *it;
    files.erase(it);
    // Cut short, the fresh file goes and the old one stays.
    const auto abandon = [&f](const DosFault&) -> std::optional<FailureCode> {
      platform::dos_abandon_replacement(*f.replacing);
      return std::nullopt;
    };
    as_failure(f.name, [&] { platform::dos_truncate(f.handle, f.position); }, abandon);
    // Finishing cleans up after itself when it fails; a write fault there is a full disk.
    const auto finishing = [](const DosFault& fault) -> std::optional<FailureCode> {
      if (fault.error == platform::DosError::WriteFault) return DiskFull;
      return std::nullopt;
    };
    as_failure(f.name, [&] { platform::dos_finish_replacement(*f.replacing); }, finishing);
    return;
  }
}

// Must return right after close_record, which erases the node that the loop stands on. A number
// that is not open is no failure.
void file_close(int number) {
  auto& files = open_files();
  for (auto it = files.begin(); it != files.end(); ++it) {
    if (it->number == number) return close_record(it);
  }
}

// Each record leaves the list before its file is closed, so the loop always gets shorter. A
// failing close ends it with the remaining files still open, and another call goes on with those.
void file_close_all() {
  while (!open_files().empty()) close_record(open_files().begin());
}

// Calls release directly and catches each fault by itself, so one bad file does not keep the
// others from being closed. Going through as_failure could end in fatal_report, which leads back
// here through end_program.
void close_all_files_quietly() {
  for (const OpenFile& f : open_files()) {
    try {
      release(f);
    } catch (const DosFault&) {
      // Ending the program: a file that will not close is left to the system.
    }
  }
  open_files().clear();
}

bool file_at_end(int number) {
  OpenFile* f = find_file(number);
  if (f == nullptr) raise_failure(FileNotOpen);
  if (f->kind == Kind::Named || f->mode != FileMode::Input) raise_failure(WrongFileMode);
  // The platform is asked instead of peek, which would read from the device just to learn whether
  // it is at its end.
  if (f->kind == Kind::CharDevice) {
    return as_failure({}, [&] { return platform::dos_device_at_end(f->handle); });
  }
  const auto c = peek(*f);
  return !c || *c == end_of_text;
}

// A byte 26 after some text ends the line and stays unread: a file holding ab and byte 26 gives ab
// on the first call and PastEnd on the second. An LF that does not follow a CR becomes part of the
// text.
std::string file_read_line(int number) {
  OpenFile& f = file_for_reading(number);
  fail_at_end(f);
  std::string line;
  for (auto c = peek(f); c && *c != end_of_text; c = peek(f)) {
    if (*c == carriage_return) {
      take_line_end(f);
      break;
    }
    append_checked(line, *c);
    advance(f);
  }
  return line;
}

std::string file_read_field(int number) {
  OpenFile& f = file_for_reading(number);
  skip_blanks(f);
  fail_at_end(f);
  if (peek(f) == '"') return read_quoted(f);
  return read_plain(f);
}

// A blank ends a number as a comma does, and blanks before a comma belong to the same separator:
// both "12 ,34" and "12 34" give 12 and then 34. Tabs and LFs are skipped even between digits.
// After 255 characters the field stops, and digits beyond that are left for the next read.
Num file_read_number(int number) {
  OpenFile& f = file_for_reading(number);
  skip_blanks(f);
  fail_at_end(f);
  std::string field;
  auto c = peek(f);
  for (; c && field.size() < number_field_width; c = peek(f)) {
    if (*c == ',' || *c == ' ' || *c == carriage_return || *c == end_of_text) break;
    advance(f);
    if (*c == tab_byte || *c == line_feed) continue;
    field += static_cast<char>(*c);
  }
  if (c && *c == ',') {
    advance(f);
  } else if (c && *c == ' ') {
    for (c = peek(f); c && (*c == ' ' || *c == tab_byte || *c == line_feed); c = peek(f)) advance(f);
    if (!take_if(f, ',')) take_line_end(f);
  } else if (c && *c == carriage_return) {
    take_line_end(f);
  }
  // Text that is no number is not a failure: parse_number gives 0 for "abc" or an empty field. A
  // value too large for Num is raised by store.
  return store(parse_number(field));
}

bool file_at_raw_end(int number) {
  OpenFile& f = file_for_reading(number);
  if (f.kind != Kind::Disk) raise_failure(WrongFileMode);
  return !peek(f);
}

RawLine file_read_raw_line(int number) {
  OpenFile& f = file_for_reading(number);
  if (f.kind != Kind::Disk) raise_failure(WrongFileMode);
  if (!peek(f)) raise_failure(PastEnd);
  RawLine line;
  line.ended = false;
  for (auto c = peek(f); c; c = peek(f)) {
    advance(f);
    if (*c == line_feed) {
      line.ended = true;
      break;
    }
    append_checked(line.text, *c);
  }
  // The CR goes only when an LF followed it. A last line cut off right after its CR keeps that CR,
  // since it cannot be told whether an LF was to come.
  if (line.ended && !line.text.empty() && line.text.back() == static_cast<char>(carriage_return)) line.text.pop_back();
  return line;
}

// Unlike file_read_line this has no length limit, and at the end of the file it returns an empty
// text instead of failing.
std::string file_read_rest(int number) {
  OpenFile& f = file_for_reading(number);
  std::string bytes;
  for (auto c = peek(f); c && *c != end_of_text; c = peek(f)) {
    bytes += static_cast<char>(*c);
    advance(f);
  }
  return bytes;
}

void file_write_text(int number, std::string_view text) { write_bytes(file_for_writing(number), text); }

void file_write_number(int number, Num value) {
  OpenFile& f = file_for_writing(number);
  write_bytes(f, render_number(value));
}

void file_end_line(int number) { write_bytes(file_for_writing(number), "\r\n"); }

// These are two separate writes: when the second fails, the text is already in the file and stays
// there without its line end.
void file_write_line(int number, std::string_view text) {
  file_write_text(number, text);
  file_end_line(number);
}

std::uint32_t file_length(int number) {
  const OpenFile* f = find_file(number);
  if (f == nullptr) raise_failure(FileNotOpen);
  if (f->kind != Kind::Disk) return 0;
  return as_failure({}, [&] { return platform::dos_file_length(f->handle); });
}

void delete_file(std::string_view name) {
  std::string target(name.substr(0, 256));
  if (target.empty()) raise_failure(ImproperCall);
  // A name that stops at a drive or folder means everything in it: "TMP\" becomes "TMP\*.*".
  if (target.back() == ':' || target.back() == '\\' || target.back() == '/') target += "*.*";
  const platform::SplitName split = platform::split_dos_name(target);
  as_failure({}, [&] {
    std::vector<platform::DosDirEntry> matches;
    for (auto& entry : platform::list_dos_directory(split.folder, split.last)) {
      if (!entry.is_directory) matches.push_back(entry);
    }
    // Checked before the first delete. Failure is not a DosFault, so as_failure lets it pass
    // unchanged. A fault in the loop below stops it with the earlier matches already deleted.
    if (matches.empty()) raise_failure(FileNotFound);
    for (const auto& entry : matches) platform::dos_delete(split.folder + entry.name);
  });
}

void rename_file(std::string_view old_name, std::string_view new_name) {
  const std::string_view from = old_name.substr(0, 256);
  const std::string_view to = new_name.substr(0, 256);
  for (const std::string_view n : {to, from}) {
    // The cut to 256 bytes still leaves an overlong name above 127, so it is refused here and
    // never shortened into the name of another file.
    if (n.size() > 127 || platform::has_wildcards(n) || n.find('\0') != std::string_view::npos) raise_failure(BadFileName);
  }
  // What DOS refuses as an access error is, for a rename, a name already taken.
  const auto taken = [](const DosFault& fault) -> std::optional<FailureCode> {
    if (code_for_dos_error(fault.error) == AccessError) return NameExists;
    return std::nullopt;
  };
  as_failure(
      {},
      [&] {
        const platform::HostPath host = platform::resolve_dos_name(from);
        // Testing the old name first gives a missing file or a folder its own code, FileNotFound,
        // before dos_rename can fault.
        if (!host.exists || host.is_directory) raise_failure(FileNotFound);
        platform::dos_rename(from, to);
      },
      taken);
}

bool same_file_name(std::string_view a, std::string_view b) {
  // As file_open takes them; a name that holds a NUL byte is no name at all.
  const std::string_view x = a.substr(0, 255);
  const std::string_view y = b.substr(0, 255);
  if (x.find('\0') != std::string_view::npos || y.find('\0') != std::string_view::npos) return false;
  return platform::dos_same_entry(x, y);
}

// A lock already held is let go first, so a refused or failed take leaves the object holding
// nothing. The handle and name are stored only on success, and release needs both.
bool FileLock::take(std::string_view name) {
  release();
  const auto handle = as_failure({}, [&] { return platform::dos_take_lock(name); });
  if (!handle) return false;
  handle_ = *handle;
  name_ = std::string(name);
  return true;
}

void FileLock::release() noexcept {
  // A negative handle means nothing is held, so a second release, or the destructor after one,
  // does nothing.
  if (handle_ < 0) return;
  platform::dos_release_lock(handle_, name_);
  handle_ = -1;
}

// Platform faults are caught here and do not pass through as_failure, so the call needs no handler
// and leaves the failure state alone. The handle is kept outside the first try so that it is
// closed after a failed read too.
std::optional<std::string> file_contents(std::string_view name) {
  std::optional<platform::DosHandle> handle;
  std::optional<std::string> text;
  try {
    handle = platform::dos_open(name, platform::DosAccess::Read);
    if (!platform::dos_is_device(*handle)) {
      std::string bytes(platform::dos_file_length(*handle), '\0');
      // The read may bring fewer bytes than the length promised; the text shrinks to what came,
      // with no zero bytes left at its end.
      bytes.resize(platform::dos_read(*handle, bytes.data(), bytes.size()));
      text = std::move(bytes);
    }
  } catch (const platform::DosFault&) {
    text.reset();
  }
  try {
    if (handle) platform::dos_close(*handle);
  } catch (const platform::DosFault&) {
    // Only read from: nothing is lost.
  }
  return text;
}

}  // namespace support
