// The console operations every part of the system writes and reads through: a text window of
// rows 1 to 24, the item rule, wrapping and scrolling, the keyboard and the line editor.
#pragma once

#include <string>
#include <string_view>

#include "number.h"

namespace support {

// Takes the terminal (raw mode, hidden cursor). Without a terminal, or on one too small, it
// says so in one line on standard error and ends the program.
void console_start();

void clear_screen();
void write_text(std::string_view text);
void write_number(Num value);
void end_line();
void write_line(std::string_view text);  // the text, then end_line
std::string poll_key();   // "", one character, or code 0 and a scan code
std::string read_line();  // 0 to 255 characters

// A line that tells why something failed: on the screen when the console has been taken, else
// on standard error (a program that never took the terminal).
void write_message_line(std::string_view text);

// "--- press any key ---" on a line of its own, then a wait for one key, which is dropped.
void wait_for_any_key();

// Around a child program: the cursor shown at the system's position, then hidden again and the
// system's position kept.
void console_hand_over();
void console_take_back();

// What a child program wrote to its standard error during run_command, a line at a time: every
// byte shows as its glyph at the system's position (an escape or a bell is a character here,
// never a command to the terminal), a CR, an LF or CR LF ends the line, and the rows of
// before are never written over.
void write_child_line(std::string_view bytes);

// Gives the terminal back as it was found; safe to call more than once.
void console_restore();

}  // namespace support
