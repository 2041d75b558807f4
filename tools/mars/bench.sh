#!/usr/bin/env bash
# Plays real warriors at each hill size and prints rounds per second for our pmars.exe,
# on all the cores it may use and on one, with the speed-up of the first over the second
# and the peak memory on all cores, and, when PMARS_REF names a
# pMARS binary, the same for it on the same single core, with the ratio of the times.
# Beside the speed-up stands the machine's limit: the speed-up that as many one-core
# copies of the same battle reach at once, one on each core (the mean time of a copy),
# and how much of it the battle reaches.
# Under load: with BENCH_LOAD cores (4) kept busy by spinning processes that the script
# starts and ends itself, a battle on all cores against the same battle on the free ones.
# Start-up: a one-round nano battle, as wall time and as processor time per start.
# Each figure is the best of BENCH_REPEAT runs (3), the variants taken in turn. The load
# average is printed at the start and the end.
# BENCH_CORE picks the single core (0); BENCH_CORES the set for "all cores" (every one the
# script may use), as a list for taskset (0-7,12). The copies and the processor times
# need python3; so does timing each run as a copy is, without which the wall times come
# from the shell's clock around a child.
# Usage: tools/mars/bench.sh BUILD_BIN_DIR [SHARED_DIR]
set -euo pipefail
bin=${1:?build bin directory}
shared=${2:-$(dirname "$0")/../../../shared}
w=$shared/warriors
ref=${PMARS_REF:-}
repeat=${BENCH_REPEAT:-3}
core=${BENCH_CORE:-0}
cores=${BENCH_CORES:-}
load=${BENCH_LOAD:-4}
spawn=$(dirname "$0")/spawn.py
python=$(command -v python3 || true)

core_set=${cores:-$(taskset -cp $$ | sed 's/.*: *//')}
core_list=()
IFS=, read -ra parts <<< "$core_set"
for part in "${parts[@]}"; do
  for ((c = ${part%-*}; c <= ${part#*-}; c++)); do core_list+=("$c"); done
done

# The clock in the shell itself: a `date` started on each side would add its own start.
now() { if [ -n "${EPOCHREALTIME:-}" ]; then echo "${EPOCHREALTIME/[.,]/}000"; else date +%s%N; fi; }

seconds() {  # seconds taken by the command
  local t0 t1
  t0=$(now)
  "$@" > /dev/null 2>&1
  t1=$(now)
  echo "($t1 - $t0) / 1000000000" | bc -l
}

# A battle's wall time on the given cores. With python3 it is started and timed as the
# copies are: a shell's fork and its wait cost a good part of a millisecond more than a
# spawn, which on a battle of a few milliseconds on all cores would count against it
# fifteen times over beside the copies.
wall() {  # cores command...
  local on=$1
  shift
  if [ -n "$python" ]; then
    "$python" "$spawn" wall "$on" "$@"
    return
  fi
  seconds taskset -c "$on" "$@"
}

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
printf 'load average at the start: %s; all cores: %s (%d)\n' "$(loadavg)" "$core_set" "${#core_list[@]}"

min() { echo "if ($1 < $2) $1 else $2" | bc -l; }

peak_kb() {  # the largest resident size the command reached on all cores, in KiB
  all_cores /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

all_cores() {
  if [ -n "$cores" ]; then taskset -c "$cores" "$@"; else "$@"; fi
}

ratios=()
row() {  # label rounds options... files
  local label=$1 rounds=$2
  shift 2
  local ours=999999 one=999999 theirs=999999 copy=999999 i
  for ((i = 0; i < repeat; i++)); do
    ours=$(min "$ours" "$(wall "$core_set" "$bin/pmars.exe" "$@")")
    one=$(min "$one" "$(wall "$core" "$bin/pmars.exe" "$@")")
    [ -n "$ref" ] && theirs=$(min "$theirs" "$(wall "$core" "$ref" "$@")")
    [ -n "$python" ] && copy=$(min "$copy" "$("$python" "$spawn" copies "$core_set" "$bin/pmars.exe" "$@")")
  done
  printf '%-34s %8.0f r/s all cores %8.0f r/s one core (x%.2f' "$label" "$(echo "$rounds / $ours" | bc -l)" \
    "$(echo "$rounds / $one" | bc -l)" "$(echo "$one / $ours" | bc -l)"
  if [ -n "$python" ]; then
    local limit
    limit=$(echo "${#core_list[@]} * $one / $copy" | bc -l)
    printf ', limit x%.2f, %.2f of it' "$limit" "$(echo "$one / $ours / $limit" | bc -l)"
  fi
  printf ') %6s KiB' "$(peak_kb "$bin/pmars.exe" "$@")"
  if [ -n "$ref" ]; then
    printf '  %8.0f r/s pMARS %6s KiB (time ratio one core %.2f)' "$(echo "$rounds / $theirs" | bc -l)" \
      "$(peak_kb "$ref" "$@")" "$(echo "$one / $theirs" | bc -l)"
    ratios+=("$(echo "$one / $theirs" | bc -l)")
  fi
  printf '\n'
}

h8000=(-s 8000 -p 8000 -c 80000 -l 100 -d 100)
h800=(-s 800 -p 800 -c 8000 -l 20 -d 20)
row "8000: fixed vs bluefunk, 200" 200 -b -f -r 200 "${h8000[@]}" "$w/test94/fixed.red" "$w/bench94/bluefunk.red"
row "8000: dwarf vs marcia13, 200" 200 -b -f -r 200 "${h8000[@]}" "$w/test94/dwarf.red" "$w/bench94/marcia13.red"
row "8000: imp vs paperone, 200" 200 -b -f -r 200 "${h8000[@]}" "$w/test94/imp.red" "$w/bench94/paperone.red"
row "800: stunner vs tinyshot, -P 1522" 1522 -b -P "${h800[@]}" "$w/tiny/stunner.red" "$w/tiny/tinyshot.red"
row "800: whitenoise vs wing66, 200" 200 -b -f -r 200 "${h800[@]}" "$w/tiny/whitenoise.red" "$w/tiny/wing66.red"
# Past 65536 cells the core keeps wide cells.
row "100000: dwarf vs mice, 200" 200 -b -f -r 200 -s 100000 -p 8000 -c 80000 -l 100 -d 100 "$w/test94/dwarf.red" "$w/test94/mice.red"
# Six '94 pairs: test94 warriors 2, 8, 14, 20, 27 and 33 in name order against bench94
# warriors 1, 3, 5, 7, 9 and 11.
for pair in barbarian3:bluefunk blizzard:fstorm cleaver75:marcia13 deathwalker:paperone fragility:rave hfb:time; do
  row "8000: ${pair%:*} vs ${pair#*:}, 200" 200 -b -f -r 200 "${h8000[@]}" "$w/test94/${pair%:*}.red" "$w/bench94/${pair#*:}.red"
done
first_nano=$(ls "$w"/nano/*.red | head -1)
second_nano=$(ls "$w"/nano/*.red | sed -n 2p)
row "80: nano pair, -P 142" 142 -b -P -s 80 -p 80 -c 800 -l 5 -d 5 "$first_nano" "$second_nano"
if [ ${#ratios[@]} -gt 0 ]; then
  printf 'mean time ratio to pMARS on one core over %d rows: %.3f\n' "${#ratios[@]}" \
    "$(echo "($(IFS=+; echo "${ratios[*]}")) / ${#ratios[@]}" | bc -l)"
fi

# Under load: BENCH_LOAD spinning processes, one on each of the last cores of the set; the
# battle on the whole set against the same battle on the free cores alone.
spinners=()
stop_spinners() {
  local p
  for p in "${spinners[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${spinners[@]}"; do wait "$p" 2>/dev/null || true; done
  spinners=()
}
trap stop_spinners EXIT
loaded() {  # label options... files
  local label=$1
  shift
  local all=999999 free=999999 i
  for ((i = 0; i < repeat; i++)); do
    all=$(min "$all" "$(wall "$core_set" "$bin/pmars.exe" "$@")")
    free=$(min "$free" "$(wall "$free_set" "$bin/pmars.exe" "$@")")
  done
  printf '%-34s %7.2f ms on all %d cores, %7.2f ms on the %d free ones (x%.2f of it)\n' "$label" \
    "$(echo "$all * 1000" | bc -l)" "${#core_list[@]}" "$(echo "$free * 1000" | bc -l)" \
    $((${#core_list[@]} - load)) "$(echo "$all / $free" | bc -l)"
}
if [ "$load" -gt 0 ] && [ "$load" -lt "${#core_list[@]}" ]; then
  busy=("${core_list[@]: -$load}")
  free_list=("${core_list[@]:0:${#core_list[@]}-$load}")
  free_set=$(IFS=,; echo "${free_list[*]}")
  for c in "${busy[@]}"; do
    taskset -c "$c" sh -c 'while :; do :; done' &
    spinners+=($!)
  done
  printf 'with cores %s kept busy:\n' "$(IFS=,; echo "${busy[*]}")"
  loaded "8000: fixed vs bluefunk, 200" -b -f -r 200 "${h8000[@]}" "$w/test94/fixed.red" "$w/bench94/bluefunk.red"
  loaded "8000: dwarf vs marcia13, 200" -b -f -r 200 "${h8000[@]}" "$w/test94/dwarf.red" "$w/bench94/marcia13.red"
  loaded "8000: hfb vs time, 200" -b -f -r 200 "${h8000[@]}" "$w/test94/hfb.red" "$w/bench94/time.red"
  stop_spinners
fi

# Start-up: a one-round nano battle and assembling two warriors, averaged over 200 runs.
nano=(-b -r 1 -s 80 -p 80 -c 800 -l 5 -d 5 "$first_nano" "$second_nano")
t=$(seconds taskset -c "$core" bash -c 'for i in $(seq 200); do "$@" > /dev/null; done' _ "$bin/pmars.exe" "${nano[@]}")
printf 'one-round nano battle: %.3f ms per run' "$(echo "$t * 1000 / 200" | bc -l)"
if [ -n "$ref" ]; then
  t=$(seconds taskset -c "$core" bash -c 'for i in $(seq 200); do "$@" > /dev/null; done' _ "$ref" "${nano[@]}")
  printf ', pMARS %.3f ms' "$(echo "$t * 1000 / 200" | bc -l)"
fi
printf ' (process start included)\n'
if [ -n "$python" ]; then
  starts=${BENCH_STARTS:-300}
  ours=999999 theirs=999999
  for ((i = 0; i < repeat; i++)); do
    ours=$(min "$ours" "$(taskset -c "$core" "$python" "$spawn" cpu "$starts" "$bin/pmars.exe" "${nano[@]}")")
    [ -n "$ref" ] && theirs=$(min "$theirs" "$(taskset -c "$core" "$python" "$spawn" cpu "$starts" "$ref" "${nano[@]}")")
  done
  printf 'one-round nano battle, processor time: %.3f ms per start' "$(echo "$ours * 1000" | bc -l)"
  [ -n "$ref" ] && printf ', pMARS %.3f ms (ratio %.2f)' "$(echo "$theirs * 1000" | bc -l)" "$(echo "$ours / $theirs" | bc -l)"
  printf ' (best of %d means over %d starts)\n' "$repeat" "$starts"
fi
t=$(seconds taskset -c "$core" bash -c 'for i in $(seq 200); do "$@" > /dev/null; done' _ "$bin/pmars.exe" -b -r 0 "$w/bench94/marcia13.red" "$w/test94/blacken.red")
printf 'assembling two warriors: %.3f ms per run (process start included)\n' "$(echo "$t * 1000 / 200" | bc -l)"
printf 'load average at the end: %s\n' "$(loadavg)"
