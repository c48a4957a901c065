#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: Gallerio on a demo classroom whose shared works folder holds 300 works
# against the bare Japanese window and the same-size floor (the ratios are to the floor), 10
# interleaved whole-process runs each (RUNS to change), on a private Xvfb without a window manager, with a black root window so that the first paint can be
# seen. Gallerio's content is the works list's first rows and the picture of the first work; with
# VIEW=pictures, the picture view's first tiles in the list's place and the picture (the tiles
# from the thumbnail cache that the first run fills, as at every start after the first).
#   [VIEW=pictures] [SHARE_DIR=folder] bash bench/startup/run.sh [BUILD_DIR [OTHER_GALLERIO]]
# OTHER_GALLERIO, another build of the program (before a change), runs as a third road.
# SHARE_DIR, a folder on a network file system (a class folder on a file server): the same
# classroom is copied there and runs as the third road instead, against the one on local disk.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" -j2 --target gallerio startup_bare startup_floor startup_bench make_classroom
work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/scripts/demo/make_classroom" "$work/classroom" >/dev/null
shared="$work/classroom/【みんなのLOGO】"
# 300 works in all, each with its picture, some with a memo.
for i in $(seq -w 1 297); do
    printf 'MWX work %s\n' "$i" > "$shared/さくひん$i.mwx"
    cp "$shared/うみのさかな.jpeg" "$shared/さくひん$i.jpeg"
    if [ $((10#$i % 3)) = 0 ]; then printf '\xef\xbb\xbfメモ %s\r\n' "$i" > "$shared/さくひん$i.txt"; fi
done
# The program folder is where the executable lies.
cp "$build/gallerio" "$work/classroom/gallerio"
other=()
if [ -n "${2:-}" ]; then
    cp "$2" "$work/classroom/gallerio-other"
    other=("$work/classroom/gallerio-other" "/【みんなのLOGO】" "0,72,400,210+422,78,390,280")
fi
printf 'MicroWorlds EX stand-in\n' > "$work/classroom/MWEX/mwex.exe"
if [ -n "${SHARE_DIR:-}" ]; then
    shared_room="$SHARE_DIR/startup-bench-classroom.$$"
    rm -rf "$shared_room"
    # The picture libraries built once beforehand, so that both roads start as at every start
    # after the first.
    HOME="$work/home" QT_QPA_PLATFORM=offscreen timeout 20 "$work/classroom/gallerio" \
        >/dev/null 2>&1 &
    sleep 8
    kill %% 2>/dev/null || true
    cp -R "$work/classroom" "$shared_room"
    trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work" "$shared_room"' EXIT
    other=("$shared_room/gallerio" "/【みんなのLOGO】" "0,72,400,210+422,78,390,280")
fi
mkdir -p "$work/home/Desktop"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export LANG=ja_JP.UTF-8
if [ "${VIEW:-list}" = pictures ]; then
    mkdir -p "$XDG_CONFIG_HOME/Gallerio"
    printf '[works]\npictures=true\n' > "$XDG_CONFIG_HOME/Gallerio/settings.ini"
fi
export QT_QPA_PLATFORM=xcb
# Libraries without index.txt or thumb.bmp are rebuilt at the first start, as in a classroom.
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
# Gallerio's content regions, in its window of 817 x 606: the list's first rows, the picture.
# The floor paints the same regions: the first names of the list and the first work's picture.
first=$(cd "$shared" && ls -- *.mwx | LC_ALL=C sort | head -n 1)
export STARTUP_FLOOR_PICTURE="$shared/${first%.mwx}.jpeg"
[ -f "$STARTUP_FLOOR_PICTURE" ] || STARTUP_FLOOR_PICTURE="$shared/うみのさかな.jpeg"
STARTUP_FLOOR_NAMES=$(cd "$shared" && ls -- *.mwx | LC_ALL=C sort | head -n 14 | paste -sd '|')
export STARTUP_FLOOR_NAMES
# The ratios are to the last road: the floor of the same screen.
"$build/bench/startup/startup_bench" \
    "$work/classroom/gallerio" "/【みんなのLOGO】" "0,72,400,210+422,78,390,280" "${other[@]}" \
    "$build/bench/startup/startup_bare" "bare-japanese-window" "window" \
    "$build/bench/startup/startup_floor" "same-size-floor" "0,72,400,210+422,78,390,280" \
    "${RUNS:-10}"
