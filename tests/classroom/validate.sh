#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a validator on a file; any message, even a hint, fails. Skipped where it is not installed.
#   validate.sh TOOL [ARGUMENTS...] FILE
command -v "$1" >/dev/null 2>&1 || { echo "$1 is not installed: skipped"; exit 77; }
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ $status -eq 0 ] || exit 1
# appstreamcli reports its verdict (with a count of pedantic hints, which --strict lets pass).
printf '%s\n' "$out" | grep -v '^✔ Validation was successful' | grep -q . && exit 1
exit 0
