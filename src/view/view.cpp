#include "view/view.h"

#include "settings/settings.h"
#include "support/command.h"
#include "support/console.h"
#include "support/files.h"
#include "support/text.h"

namespace view {
namespace {

constexpr int view_script_number = 1;

}  // namespace

void view_file(std::string_view name) {
  support::clear_screen();
  support::file_open(view_script_number, settings::view_script, support::FileMode::Output);
  support::file_write_line(view_script_number, "@echo off");
  support::file_write_line(view_script_number, "type %1 | more");
  // The prompt goes to NUL: after the last page the view waits without a word.
  support::file_write_line(view_script_number, "pause > nul");
  support::file_close(view_script_number);
  support::run_command(support::concat_text(support::concat_text(settings::view_script, " "), support::quote_name(name)));
  support::delete_file(settings::view_script);
}

void view_report() { view_file(settings::current().report_file); }

void view_sorted_report() {
  // The score field has a fixed width with leading zeros, so sorting whole lines as text
  // sorts the warriors by score.
  // An empty report name goes in as "", a file that is not there: with no name at all the sort
  // would read the keyboard and the view would hang until the end-of-text key.
  const std::string& report = settings::current().report_file;
  support::run_command(
      support::concat_text(support::concat_text(support::concat_text("sort /r ", support::quote_name(report)), " >"),
                          settings::sorted_report_file));
  view_file(settings::sorted_report_file);
  support::delete_file(settings::sorted_report_file);
}

}  // namespace view
