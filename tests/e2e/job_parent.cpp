// Plays a job-control shell around one program: runs it as the terminal's foreground job, and
// when the job stops, takes the terminal back and says so on standard error, without touching
// the terminal's mode; SIGUSR1 then brings the job to the foreground again and continues it.
// Standard error also gets the job's process id first.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  ::signal(SIGTTOU, SIG_IGN);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  std::fprintf(stderr, "pid %d\n", static_cast<int>(job));
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) return 1;
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      std::fprintf(stderr, "stopped\n");
      int signal_number = 0;
      ::sigwait(&usr1, &signal_number);
      ::tcsetpgrp(STDIN_FILENO, job);
      ::kill(-job, SIGCONT);
      std::fprintf(stderr, "continued\n");
      continue;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}
