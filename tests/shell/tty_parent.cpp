// Plays the system's part around the interpreter: takes the terminal into raw mode with no
// echo, runs COMSPEC /C line, and then tells which keys are still waiting in the terminal's
// queue and whether the mode is still raw.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  termios saved{};
  ::tcgetattr(0, &saved);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSANOW, &raw);
  platform::run_program(std::getenv("COMSPEC"), {std::string("/C ") + argv[1]});
  termios after{};
  ::tcgetattr(0, &after);
  const bool still_raw = (after.c_lflag & (ICANON | ECHO)) == 0;
  ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
  std::string left;
  char byte = 0;
  while (::read(0, &byte, 1) == 1) left += byte;
  ::tcsetattr(0, TCSANOW, &saved);
  std::printf("\r\nleft:[%s] raw:%s\r\n", left.c_str(), still_raw ? "yes" : "no");
  std::fflush(stdout);
  return 0;
}
