#!/usr/bin/env bash
# Plays real warriors at each hill size and prints rounds per second for our pmars.exe,
# single-threaded and on all cores, with the peak memory, and, when PMARS_REF names a pMARS
# binary, the same for it.
# Usage: tools/mars/bench.sh BUILD_BIN_DIR [SHARED_DIR]
set -euo pipefail
bin=${1:?build bin directory}
shared=${2:-$(dirname "$0")/../../../shared}
w=$shared/warriors
ref=${PMARS_REF:-}

seconds() {  # seconds taken by the command
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}

peak_kb() {  # the largest resident size the command reached, in KiB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

row() {  # label rounds options... -- files
  local label=$1 rounds=$2
  shift 2
  local ours one theirs=""
  ours=$(seconds "$bin/pmars.exe" "$@")
  one=$(seconds taskset -c 0 "$bin/pmars.exe" "$@")
  [ -n "$ref" ] && theirs=$(seconds taskset -c 0 "$ref" "$@")
  printf '%-34s %8.0f r/s all cores %8.0f r/s one core %6s KiB' "$label" "$(echo "$rounds / $ours" | bc -l)" \
    "$(echo "$rounds / $one" | bc -l)" "$(peak_kb "$bin/pmars.exe" "$@")"
  if [ -n "$theirs" ]; then
    printf '  %8.0f r/s pMARS %6s KiB (time ratio all cores %.2f, one core %.2f)' "$(echo "$rounds / $theirs" | bc -l)" \
      "$(peak_kb "$ref" "$@")" "$(echo "$ours / $theirs" | bc -l)" "$(echo "$one / $theirs" | bc -l)"
  fi
  printf '\n'
}

row "8000: fixed vs bluefunk, 200" 200 -b -f -r 200 -s 8000 -p 8000 -c 80000 -l 100 -d 100 "$w/test94/fixed.red" "$w/bench94/bluefunk.red"
row "8000: dwarf vs marcia13, 200" 200 -b -f -r 200 -s 8000 -p 8000 -c 80000 -l 100 -d 100 "$w/test94/dwarf.red" "$w/bench94/marcia13.red"
row "8000: imp vs paperone, 200" 200 -b -f -r 200 -s 8000 -p 8000 -c 80000 -l 100 -d 100 "$w/test94/imp.red" "$w/bench94/paperone.red"
row "800: stunner vs tinyshot, -P 1522" 1522 -b -P -s 800 -p 800 -c 8000 -l 20 -d 20 "$w/tiny/stunner.red" "$w/tiny/tinyshot.red"
row "800: whitenoise vs wing66, 200" 200 -b -f -r 200 -s 800 -p 800 -c 8000 -l 20 -d 20 "$w/tiny/whitenoise.red" "$w/tiny/wing66.red"
first_nano=$(ls "$w"/nano/*.red | head -1)
second_nano=$(ls "$w"/nano/*.red | sed -n 2p)
row "80: nano pair, -P 142" 142 -b -P -s 80 -p 80 -c 800 -l 5 -d 5 "$first_nano" "$second_nano"

# Start-up: assembling two warriors and nothing else, averaged over 200 runs.
t=$(seconds bash -c "for i in \$(seq 200); do '$bin/pmars.exe' -b -r 0 '$w/bench94/marcia13.red' '$w/test94/blacken.red'; done")
printf 'assembling two warriors: %.3f ms per run (process start included)\n' "$(echo "$t * 1000 / 200" | bc -l)"
