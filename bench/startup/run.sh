#!/usr/bin/env bash
# Start-up benchmark: Gallerio on a demo classroom against the bare Japanese window, 10
# interleaved whole-process runs each (RUNS to change), on a private Xvfb without a window manager,
# with a black root window so that the first paint can be seen.
#   bash bench/startup/run.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" -j2 --target gallerio startup_bare startup_bench make_classroom
work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/scripts/demo/make_classroom" "$work/classroom" >/dev/null
# The program folder is where the executable lies.
cp "$build/gallerio" "$work/classroom/gallerio"
printf 'MicroWorlds EX stand-in\n' > "$work/classroom/MWEX/mwex.exe"
mkdir -p "$work/home/Desktop"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LANG=ja_JP.UTF-8
export QT_QPA_PLATFORM=xcb
# Libraries without index.txt or thumb.bmp are rebuilt at the first start, as in a classroom.
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
"$build/bench/startup/startup_bench" "$work/classroom/gallerio" "/【みんなのLOGO】" \
    "$build/bench/startup/startup_bare" "bare-japanese-window" "${RUNS:-10}"
