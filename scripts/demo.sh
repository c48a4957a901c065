#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Gallerio and starts it on the demo classroom (laid out under the build folder when
# missing). Without a display it runs under Xvfb, saves a screenshot of the main window and
# prints the PNG's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
bash scripts/build-targets gallerio make_classroom screenshot mwex-standin mwex-standin-windows

classroom="$PWD/$build/demo-classroom"
bash scripts/demo/classroom "$classroom"

export LANG=ja_JP.UTF-8
desktop=$(xdg-user-dir DESKTOP 2>/dev/null || echo "$HOME/Desktop")
mkdir -p "$desktop"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$classroom/gallerio"
fi

# No display: Xvfb on a free display number, a screenshot of the main window after start-up.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")" QT_QPA_PLATFORM=xcb
"$classroom/gallerio" &
app=$!
sleep "${DEMO_WAIT:-4}"
shot="$PWD/$build/gallerio-demo.png"
# The main window stands at the screen's top-left corner; without a window manager it has no
# frame, so its client area is the region below.
"$build/scripts/demo/screenshot" "$shot" 0 0 817 606
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "$shot"
