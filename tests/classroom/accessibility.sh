#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Gallerio's accessibility tree read over AT-SPI on a private X display and session bus.
# Usage: accessibility.sh GALLERIO. Skipped (77) where Xvfb, D-Bus, the AT-SPI bus or pyatspi
# is missing.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "pyatspi is not installed: skipped"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

classroom="$work/classroom"
mkdir -p "$classroom/【みんなのLOGO】" "$classroom/MWEX" "$work/home/Desktop" "$work/run"
chmod 700 "$work/run"
printf 'work' > "$classroom/【みんなのLOGO】/A.mwx"
printf 'work' > "$classroom/【みんなのLOGO】/B.mwx"
printf 'stand-in' > "$classroom/MWEX/mwex.exe"
printf '[Settings]\r\n' > "$classroom/MWEX/MWEx.ini"
cp "$program" "$classroom/gallerio"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run" LANG=ja_JP.UTF-8
unset WAYLAND_DISPLAY

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# A session bus of its own, with the accessibility bus that desktops start on it. Not exec'd, so
# that the trap takes the display down after it.
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  sleep 1
  QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$1/gallerio" >/dev/null 2>&1 &
  gallerio=$!
  /usr/bin/python3 "$2/accessibility-tree.py"
  rc=$?
  kill $gallerio $launcher 2>/dev/null
  wait 2>/dev/null
  exit $rc
' bash "$classroom" "$here"
exit $?
