#!/bin/sh
# Per-battle cost of the interpreter: "benchtmp.bat" over a bench of 100 warriors with a program
# that does nothing in the simulator's place, beside the same loop in /bin/sh.
#
#   tools/shell-bench/run.sh [path/to/qcmd] [rounds]
#
# Each round runs the three loops once, one after the other, so that a change in the machine's
# load falls on all three alike; the figures are the median and the lowest of the rounds, with
# the load average before and after. Where strace is installed, one more run of each counts the
# system calls per battle (children included), which load does not move.
set -eu

qcmd=$(realpath "${1:-build-shell/bin/qcmd}")
rounds=${2:-15}
bench_size=100
noop=/bin/true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir bin bench warriors
ln -s "$noop" bin/pmars.exe
i=1
while [ "$i" -le "$bench_size" ]; do
  : > "bench/b$i.red"
  i=$((i + 1))
done
: > warriors/w.red

printf '%s\r\n' '@echo off' 'if .%1==.Process goto %1' 'if exist results.tmp del results.tmp' \
  'for %%a in (bench\*.red) do call %0 Process %1 %%a' 'call %0 Process %1 %1' 'goto End' ':Process' \
  'pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 %2 %3 >>results.tmp' ':End' > benchtmp.bat
printf '%s\r\n' '@echo off' '%comspec% /c benchtmp.bat %1 < nul > nul' > pmarstmp.bat
cat > loop.sh <<'EOF'
w=warriors/w.red
rm -f results.tmp
for a in bench/*.red; do
  pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 "$w" "$a" >>results.tmp
done
pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 "$w" "$w" >>results.tmp
EOF

export PATH="$PATH:$work/bin" COMSPEC="$qcmd"
battles=$((bench_size + 1))

now() { date +%s%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# One loop, timed: its microseconds per battle go to the file named after it.
timed() {  # name command...
  name=$1
  shift
  start=$(now)
  "$@"
  end=$(now)
  echo $(( (end - start) / battles / 1000 )) >> "times.$name"
}

summary() {  # name label
  sort -n "times.$1" | awk -v label="$2" '{ v[NR] = $1 } END {
    printf "%-20s median %5d us per battle, lowest %5d us\n", label, v[int((NR + 1) / 2)], v[1] }'
}

echo "battles per loop: $battles, rounds: $rounds, load before: $(load)"
r=0
while [ "$r" -lt "$rounds" ]; do
  timed bench "$qcmd" "/C benchtmp.bat warriors\\w.red"
  timed wrapper "$qcmd" "/C pmarstmp.bat warriors\\w.red"
  timed sh /bin/sh loop.sh
  r=$((r + 1))
done
echo "load after: $(load)"
summary bench "qcmd benchtmp.bat:"
summary wrapper "qcmd pmarstmp.bat:"
summary sh "/bin/sh loop:"

if command -v strace > /dev/null 2>&1; then
  calls() {  # command...: system calls per battle, the whole tree of processes
    strace -f -c -o counts.txt "$@" > /dev/null 2>&1 || true
    awk -v battles="$battles" '$NF == "total" { printf "%.1f", $(NF - 2) / battles }' counts.txt
  }
  echo "system calls per battle (strace -f): qcmd benchtmp.bat $(calls "$qcmd" "/C benchtmp.bat warriors\\w.red")," \
    "qcmd pmarstmp.bat $(calls "$qcmd" "/C pmarstmp.bat warriors\\w.red"), /bin/sh loop $(calls /bin/sh loop.sh)"
fi
