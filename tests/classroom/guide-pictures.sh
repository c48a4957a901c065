#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The teachers' guide and its pictures agree: every picture of docs/images is named by the guide
# and by the table of scripts/guide-screenshots, every picture the guide names is there, and each
# is the size that table says the script makes.
# Usage: guide-pictures.sh SOURCE_DIR
set -u
root=$1
guide=$root/docs/teachers-guide.ja.md
script=$root/scripts/guide-screenshots
images=$root/docs/images
status=0
say() { echo "$*"; status=1; }

declare -A sizes=()
while IFS= read -r line; do
  if [[ $line =~ ^[[:space:]]*\[([^]]+)\]=([0-9]+x[0-9]+)[[:space:]]*$ ]]; then
    sizes[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  fi
done < <(sed -n '/^declare -A sizes=(/,/^)/p' "$script")
[ ${#sizes[@]} -gt 0 ] || say "no table of sizes in $script"

size_of() {
  /usr/bin/python3 -c 'import struct,sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$1"
}

for file in "$images"/*; do
  name=$(basename "$file")
  grep -qF "(images/$name)" "$guide" || say "the guide does not show $name"
  if [ -z "${sizes[$name]+set}" ]; then
    say "scripts/guide-screenshots does not make $name"
  else
    got=$(size_of "$file")
    [ "$got" = "${sizes[$name]}" ] || say "$name is $got, the script makes ${sizes[$name]}"
  fi
done
for name in "${!sizes[@]}"; do
  [ -f "$images/$name" ] || say "$name, made by the script, is not in docs/images"
done
while IFS= read -r name; do
  [ -f "$images/$name" ] || say "the guide shows images/$name, which is not there"
done < <(grep -o '(images/[^)]*)' "$guide" | sed 's/^(images\///; s/)$//')
[ $status = 0 ] && echo "the guide's ${#sizes[@]} pictures agree"
exit $status
