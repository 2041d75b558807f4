#!/usr/bin/env bash
# Does the margin hold what it promises? Benchmarks the warriors against the bench RUNS times
# under Random and counts the runs whose score lies within its own margin of the mean of all
# runs' scores; for a 95% margin that share should be near 95%.
#
#   tools/margin-check/run.sh [build] [warriors] [bench] [runs] [rounds] [core size]
#
# Defaults: build, examples/warriors, examples/bench, 30 runs of 200 rounds, core size 800
# (80, 800 or 8000).
# The scores and margins are those of `quorvane run --format tsv`, each run in a scratch folder
# of its own (no test.ini there: the flags give every setting).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
warriors=$(realpath "${2:-$root/examples/warriors}")
bench=$(realpath "${3:-$root/examples/bench}")
runs=${4:-30}
rounds=${5:-200}
core=${6:-800}
quorvane=$build/bin/quorvane
[ -x "$quorvane" ] || { echo "margin-check: no $quorvane (build first, or name the build folder)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scores=$work/scores.tsv  # run, warrior, score, margin

for run in $(seq "$runs"); do
  mkdir "$work/run$run"
  (cd "$work/run$run" && "$quorvane" run --warriors "$warriors" --bench "$bench" --core-size "$core" \
    --rounds "$rounds" --sequence random --simulator pmars --format tsv --quiet) |
    awk -F'\t' -v run="$run" '
      NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
      { print run "\t" $column["warrior"] "\t" $column["score"] "\t" $column["margin"] }' >> "$scores"
done

awk -F'\t' -v runs="$runs" '
  { score[$2, $1] = $3; margin[$2, $1] = $4; sum[$2] += $3; seen[$2]++
    if (!($2 in order)) { order[$2] = ++count; name[count] = $2 } }
  END {
    printf "%-16s %8s %8s %8s %s\n", "warrior", "mean", "sd", "margin", "within"
    for (i = 1; i <= count; i++) {
      w = name[i]; mean = sum[w] / seen[w]; inside = 0; squares = 0; margins = 0
      for (r = 1; r <= runs; r++) {
        d = score[w, r] - mean; squares += d * d; margins += margin[w, r]
        if (d <= margin[w, r] && -d <= margin[w, r]) inside++
      }
      all += inside; total += seen[w]
      printf "%-16s %8.2f %8.2f %8.2f %d/%d\n", w, mean, sqrt(squares / (seen[w] - 1)), margins / seen[w], inside, seen[w]
    }
    printf "within the margin of the mean: %d of %d runs, %.1f%%\n", all, total, 100 * all / total
  }' "$scores"
