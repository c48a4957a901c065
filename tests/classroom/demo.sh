#!/usr/bin/env bash
# The demo classroom of the README's first command is laid out from the build folder and holds
# the program just built.
#   demo.sh SOURCE_DIR BUILD_DIR_RELATIVE_TO_SOURCE PROGRAM
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
BUILD_DIR=$2 bash "$source_dir/scripts/demo/classroom" "$work/classroom"
cmp "$3" "$work/classroom/gallerio"
[ -x "$work/classroom/MWEX/mwex.exe" ] || [ -f "$work/classroom/MWEX/mwex.exe" ]
ls "$work/classroom/【みんなのLOGO】"/*.mwx >/dev/null
