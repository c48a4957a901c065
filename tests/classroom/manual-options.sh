#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every option of a command's usage text (its --help) is described in its manual page.
#   manual-options.sh MANUAL COMMAND [ARGUMENT...]
set -u
manual_file=$1
shift
usage=$("$@" --help) || { echo "$* --help failed"; exit 1; }
options=$(printf '%s\n' "$usage" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "no options in the usage text"; exit 1; }
# roff writes a hyphen as \-
manual=$(sed 's/\\-/-/g' "$manual_file")
missing=0
for option in $options; do
  printf '%s\n' "$manual" | grep -q -- "^\.[A-Z]*.*$option\b" || {
    echo "the manual page does not describe $option"
    missing=1
  }
done
exit $missing
