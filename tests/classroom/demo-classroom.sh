#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Lays out the demo classroom in a temporary folder and checks that it can start: the program
# just built and MicroWorlds EX's stand-in are in their places.
#   demo-classroom.sh SOURCE_DIR BUILD_DIR PROGRAM   (BUILD_DIR relative to SOURCE_DIR)
set -euo pipefail
root=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
BUILD_DIR=$2 bash "$root/scripts/demo/classroom" "$tmp/room"
status=0
for f in gallerio MWEX/mwex.exe MWEX/MWEx.ini; do
  if [ ! -s "$tmp/room/$f" ]; then
    echo "the demo classroom has no $f" >&2
    status=1
  fi
done
[ -x "$tmp/room/gallerio" ] || { echo "the demo classroom's gallerio cannot run" >&2; status=1; }
cmp -s "$3" "$tmp/room/gallerio" || { echo "the demo classroom's gallerio is not $3" >&2; status=1; }
exit $status
