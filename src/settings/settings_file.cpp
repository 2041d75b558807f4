// "test.ini": eleven lines, read field by field at start-up, written whole on exit.
#include "settings.h"

#include "support/failure.h"
#include "support/files.h"

namespace settings {
namespace {

using support::FileMode;

constexpr int settings_number = 1;

// What a plain field would not give back: it ends at a comma, a carriage return or byte 26,
// drops tabs and line feeds, and starts after the blanks before it.
bool needs_quotes(std::string_view text) {
  if (text.empty()) return false;
  return text.front() == ' ' || text.find_first_of(std::string_view(",\r\n\t\x1a")) != std::string_view::npos;
}

void read_fields(Settings& s) {
  support::file_open(settings_number, settings_file, FileMode::Input);
  support::file_read_field(settings_number);  // the header, whatever it says
  s.warrior_dir = support::file_read_field(settings_number);
  s.bench_dir = support::file_read_field(settings_number);
  s.core_size = support::file_read_number(settings_number);
  s.rounds = support::file_read_number(settings_number);
  s.battle_sequence = support::file_read_field(settings_number);
  s.simulator = support::file_read_field(settings_number);
  s.report_file = support::file_read_field(settings_number);
  s.last_warrior = support::file_read_field(settings_number);
  s.battle_self = support::file_read_field(settings_number);
}

// A text line as the reader gives it back: in double quotes where a plain field would lose
// something (cut at a comma, a tab or line feed dropped, leading blanks skipped), as it stands
// otherwise, so that a file of ordinary names reads as it always did. A text that neither form
// gives back is written empty.
void write_text_line(std::string_view text) {
  if (!settings_file_keeps(text)) return support::file_write_line(settings_number, "");
  if (!needs_quotes(text)) return support::file_write_line(settings_number, text);
  support::file_write_text(settings_number, "\"");
  support::file_write_text(settings_number, text);
  support::file_write_line(settings_number, "\"");
}

void write_number_line(Num value) {
  support::file_write_number(settings_number, value);
  support::file_end_line(settings_number);
}

void write_fields(const Settings& s) {
  support::file_write_line(settings_number, "[Test]");
  write_text_line(s.warrior_dir);
  write_text_line(s.bench_dir);
  write_number_line(s.core_size);
  write_number_line(s.rounds);
  write_text_line(s.battle_sequence);
  write_text_line(s.simulator);
  write_text_line(s.report_file);
  write_text_line(s.last_warrior);
  write_text_line(s.battle_self);
  support::file_write_line(settings_number, "[End]");
}

}  // namespace

// A quoted field runs to the next double quote, and a field that begins with one is read as
// quoted: a quote is kept only inside a text that needs no quotes.
bool settings_file_keeps(std::string_view text) {
  if (text.find('"') == std::string_view::npos) return true;
  return text.front() != '"' && !needs_quotes(text);
}

void load_settings(Settings& s) {
  // With a handler in force a failure comes to the catches below instead of ending the
  // program; they ignore it.
  support::on_failure(support::Handler::General);
  // Whatever could not be read keeps the value it had.
  support::completes([&] { read_fields(s); });
  support::completes(support::file_close_all);
}

void save_settings(const Settings& s) {
  support::on_failure(support::Handler::General);
  // The file may be a link to one kept elsewhere, with a mode of the user's choosing; the save
  // updates that file and keeps its mode, and where it can, a save that fails part-way leaves
  // the previous settings whole.
  support::file_open_replacing(settings_number, settings_file);
  write_fields(s);
  support::file_close_replacing(settings_number);
  support::file_close_all();
}

}  // namespace settings
