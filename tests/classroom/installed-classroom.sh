#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A classroom laid out by the kit of an installed tree (a package unpacked into ROOT), and its
# Gallerio started there by a pupil with a fresh home, under Xvfb and openbox: its window shows the
# classroom's shared works folder in its caption, and the pupil's works folder is made on the
# desktop.
#   installed-classroom.sh ROOT CLASSROOM
set -euo pipefail
if [ -z "${INSIDE_XVFB:-}" ]; then
    for tool in xvfb-run Xvfb xauth openbox xdotool; do
        command -v "$tool" >/dev/null || {
            echo "installed-classroom: $tool is missing" >&2
            exit 1
        }
    done
    INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi
scratch=$(cd "$1" && pwd -P)
mkdir -p "$2"
classroom=$(cd "$2" && pwd -P)
# MicroWorlds EX as a Windows installation spells it; Gallerio never starts it here.
mwex=$classroom.mwex
mkdir -p "$mwex"
printf 'MZ stand-in' >"$mwex/MWEX.EXE"
printf 'Kanji' >"$mwex/MWEx.ini"
"$scratch/usr/bin/gallerio-make-classroom" "$classroom" --mwex "$mwex" >/dev/null
cmp "$scratch/usr/lib/gallerio/gallerio" "$classroom/gallerio"
shared="$classroom/【みんなのLOGO】"
[ -d "$shared" ]

home=$(mktemp -d)
openbox_pid="" gallerio_pid=""
finish() {
    [ -z "$gallerio_pid" ] || kill "$gallerio_pid" 2>/dev/null || true
    [ -z "$openbox_pid" ] || kill "$openbox_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$home"
}
trap finish EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache LANG=ja_JP.UTF-8 QT_QPA_PLATFORM=xcb
unset XDG_RUNTIME_DIR
# A desktop session has made the pupil's desktop folder (xdg-user-dirs) before anything starts.
mkdir -p "$home/Desktop"
openbox >/dev/null 2>&1 &
openbox_pid=$!
# A window mapped while the window manager is taking over the screen can stay unmapped.
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$classroom/gallerio" >"$home/gallerio.log" 2>&1 &
gallerio_pid=$!

titles=""
for _ in $(seq 1 300); do
    kill -0 "$gallerio_pid" 2>/dev/null || break
    titles=$(xdotool search --onlyvisible --pid "$gallerio_pid" 2>/dev/null |
        while read -r id; do xdotool getwindowname "$id"; done || true)
    if grep -qxF -- "$shared" <<<"$titles"; then
        [ -d "$home/Desktop/【わたしのLOGO】" ] || {
            echo "installed-classroom: no personal works folder on the pupil's desktop" >&2
            exit 1
        }
        echo "installed-classroom: Gallerio shows $shared"
        exit 0
    fi
    sleep 0.2
done
echo "installed-classroom: no window of Gallerio shows $shared; its windows: ${titles:-none}" >&2
cat "$home/gallerio.log" >&2
exit 1
