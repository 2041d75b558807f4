#!/usr/bin/env bash
# Does the margin hold what it promises? Benchmarks the warriors against the bench RUNS times
# under Random and counts the runs whose score lies within its own margin of the mean of all
# runs' scores; for a 95% margin that share should be near 95%.
#
#   tools/margin-check/run.sh [build] [warriors] [bench] [runs] [rounds]
#
# Defaults: build, examples/warriors, examples/bench, 30 runs of 200 rounds, core size 800.
# Where `quorvane run` takes --format tsv, the scores and margins are its own; otherwise each
# battle is run by the simulator straight, and score and margin are worked out here by the
# README's formula from the "Results:" lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
warriors=$(realpath "${2:-$root/examples/warriors}")
bench=$(realpath "${3:-$root/examples/bench}")
runs=${4:-30}
rounds=${5:-200}
quorvane=$build/bin/quorvane
pmars=$build/bin/pmars.exe

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scores=$work/scores.tsv  # run, warrior, score, margin

if "$quorvane" run --help 2>/dev/null | grep -q -- '--format'; then
  echo "Scores and margins from: quorvane run --format tsv"
  for run in $(seq "$runs"); do
    (cd "$work" && "$quorvane" run --warriors "$warriors" --bench "$bench" --core-size 800 \
      --rounds "$rounds" --sequence random --simulator pmars --format tsv --quiet) |
      awk -F'\t' -v run="$run" '
        NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
        { print run "\t" $column["warrior"] "\t" $column["score"] "\t" $column["margin"] }' >> "$scores"
  done
else
  echo "Scores and margins from: $pmars, each battle straight (no quorvane run --format tsv)"
  for run in $(seq "$runs"); do
    for warrior in "$warriors"/*.red; do
      for opponent in "$bench"/*.red; do
        "$pmars" -b -r "$rounds" -s 800 -p 800 -c 8000 -d 20 -l 20 "$warrior" "$opponent" |
          awk -v w="$(basename "$warrior")" '/^Results:/ { print w "\t" $2 "\t" $3 "\t" $4 }'
      done
    done |
      awk -F'\t' -v run="$run" -v rounds="$rounds" '
        # The report cuts the score to hundredths; the margin is 1.96 standard errors of
        # (100 / B) times the sum of the battles mean points per round.
        {
          n = $2 + $3 + $4; p = 3 * $2 + $4
          points[$1] += p; battles[$1]++
          variance[$1] += (n * (9 * $2 + $4) - p * p) / (n * (n - 1)) / n
          if (!($1 in order)) { order[$1] = ++count; name[count] = $1 }
        }
        END {
          for (i = 1; i <= count; i++) {
            w = name[i]; b = battles[w]
            score = int(points[w] / b * (100 / rounds) * 100) / 100
            printf "%s\t%s\t%.2f\t%.4f\n", run, w, score, 1.96 * 100 / b * sqrt(variance[w])
          }
        }' >> "$scores"
  done
fi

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
