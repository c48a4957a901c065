#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's batch of 1,000 pages of 50 KB, this build against an older build of the same
# benchmark, alternating the two processes (old new old new …); prints medians and their ratio.
#   bench/converter/against-base.sh OLD_converter_bench NEW_converter_bench [rounds]
# The old benchmark reports its window batch as BM_WindowBatch1000x50K (Google Benchmark).
set -euo pipefail
old=$1
new=$2
rounds=${3:-5}
export QT_QPA_PLATFORM=offscreen
olds=()
news=()
for ((i = 0; i < rounds; i++)); do
  olds+=("$("$old" --benchmark_filter=BM_WindowBatch --benchmark_color=false 2>/dev/null |
    sed 's/\x1b\[[0-9;]*m//g' |
    awk '/^BM_WindowBatch1000x50K/ {print $2; exit}')")
  news+=("$("$new" --window-batch 2>/dev/null | awk '/^window-batch-ms/ {print $2}')")
  echo "round $((i + 1)): old ${olds[-1]} ms, new ${news[-1]} ms" >&2
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
m_old=$(median "${olds[@]}")
m_new=$(median "${news[@]}")
echo "window batch of 1,000 pages of 50 KB: old ${m_old} ms, new ${m_new} ms (medians of ${rounds})"
awk -v a="$m_new" -v b="$m_old" 'BEGIN {printf "  new / old = %.2f (goal <= 0.5)\n", a / b}'
