#!/usr/bin/env python3
"""Process timings for tools/mars/bench.sh that a shell loop cannot take exactly.

  spawn.py copies CORES COMMAND...  one copy of COMMAND on each core of CORES (a list such as
                                    0-3,7) at once; prints the mean seconds a copy took
  spawn.py wall CORES COMMAND...    COMMAND once, free to run on all of CORES; prints the
                                    seconds it took, started and timed as a copy is
  spawn.py cpu N COMMAND...         COMMAND N times in turn; prints the mean processor time
                                    (user + system) of one run in seconds

Output of the command goes to /dev/null.
"""
import os
import resource
import sys
import time


def cores(text):
    out = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        out.extend(range(int(low), int(high or low) + 1))
    return out


def spawn(command):
    devnull = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
    pid = os.posix_spawnp(command[0], command, os.environ, file_actions=actions)
    os.close(devnull)
    return pid


def copies(core_list, command):
    # Each copy inherits its core from this process, which moves on before the next.
    home = os.sched_getaffinity(0)
    started = {}
    for core in core_list:
        os.sched_setaffinity(0, {core})
        start = time.perf_counter()
        started[spawn(command)] = start
    os.sched_setaffinity(0, home)
    total = 0.0
    while started:
        pid, _ = os.wait()
        total += time.perf_counter() - started.pop(pid)
    return total / len(core_list)


def wall(core_list, command):
    home = os.sched_getaffinity(0)
    os.sched_setaffinity(0, set(core_list))
    start = time.perf_counter()
    pid = spawn(command)
    os.sched_setaffinity(0, home)
    os.waitpid(pid, 0)
    return time.perf_counter() - start


def cpu(runs, command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    for _ in range(runs):
        os.waitpid(spawn(command), 0)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    used = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return used / runs


def main(argv):
    if len(argv) < 4 or argv[1] not in ("copies", "wall", "cpu"):
        sys.exit(__doc__)
    if argv[1] == "copies":
        print("%.6f" % copies(cores(argv[2]), argv[3:]))
    elif argv[1] == "wall":
        print("%.6f" % wall(cores(argv[2]), argv[3:]))
    else:
        print("%.6f" % cpu(int(argv[2]), argv[3:]))


if __name__ == "__main__":
    main(sys.argv)
