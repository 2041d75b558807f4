#!/bin/sh
# Per-battle cost of the interpreter: "benchtmp.bat" over a bench of 100 warriors with a program
# that does nothing in the simulator's place, beside the same loop in /bin/sh.
#
#   tools/shell-bench/run.sh [path/to/qcmd] [warriors]
set -eu

qcmd=$(realpath "${1:-build-shell/bin/qcmd}")
runs=${2:-5}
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

export PATH="$PATH:$work/bin" COMSPEC="$qcmd"

now() { date +%s%N; }
battles=$((runs * (bench_size + 1)))

per_battle() {  # start end
  echo "$(( ($2 - $1) / battles / 1000 )) us"
}

start=$(now)
r=0
while [ "$r" -lt "$runs" ]; do
  "$qcmd" "/C benchtmp.bat warriors\\w.red"
  r=$((r + 1))
done
qcmd_end=$(now)

r=0
while [ "$r" -lt "$runs" ]; do
  "$qcmd" "/C pmarstmp.bat warriors\\w.red"
  r=$((r + 1))
done
wrapper_end=$(now)

r=0
while [ "$r" -lt "$runs" ]; do
  w=warriors/w.red
  rm -f results.tmp
  for a in bench/*.red; do
    pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 "$w" "$a" >>results.tmp
  done
  pmars.exe -f -s 800 -p 800 -c 8000 -d 20 -r 200 -b -l 20 "$w" "$w" >>results.tmp
  r=$((r + 1))
done
sh_end=$(now)

echo "battles per loop: $((bench_size + 1)), loops: $runs"
echo "qcmd benchtmp.bat:         $(per_battle "$start" "$qcmd_end") per battle"
echo "qcmd pmarstmp.bat:         $(per_battle "$qcmd_end" "$wrapper_end") per battle"
echo "/bin/sh loop:              $(per_battle "$wrapper_end" "$sh_end") per battle"
