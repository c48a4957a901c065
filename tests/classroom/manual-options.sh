#!/bin/sh
# Every option of Recodio's usage text is described in its manual page.
#   manual-options.sh RECODIO MANUAL
set -u
usage=$("$1" --help) || { echo "recodio --help failed"; exit 1; }
options=$(printf '%s\n' "$usage" | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || { echo "no options in the usage text"; exit 1; }
# roff writes a hyphen as \-
manual=$(sed 's/\\-/-/g' "$2")
missing=0
for option in $options; do
  printf '%s\n' "$manual" | grep -q -- "^\.[A-Z]*.*$option\b" || {
    echo "the manual page does not describe $option"
    missing=1
  }
done
exit $missing
