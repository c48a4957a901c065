#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The install rules put exactly the programs and files of the desktop where they belong (never
# the MicroWorlds EX stand-in), and the installed kit, started by its own path or by the command
# on the PATH, lays out a classroom from what lies beside it.
#   install.sh CMAKE BUILD_DIR LIBEXECDIR
# (LIBEXECDIR: where the build puts Gallerio's folder, libexec by default and lib in the Debian
# packages.)
set -eu
libexec=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$1" --install "$2" --prefix "$prefix" >/dev/null
cat >"$work/expected" <<LIST
bin/gallerio-make-classroom
bin/recodio
$libexec/gallerio/gallerio
$libexec/gallerio/gallerio-wine-check
$libexec/gallerio/make-classroom
share/applications/jp.gallerio.Recodio.desktop
share/gallerio/gallerio.desktop.in
share/icons/hicolor/scalable/apps/gallerio.svg
share/icons/hicolor/scalable/apps/recodio.svg
share/man/man1/gallerio-make-classroom.1
share/man/man1/recodio.1
share/metainfo/jp.gallerio.Recodio.metainfo.xml
LIST
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
diff -u "$work/expected" "$work/installed"
for program in bin/recodio "$libexec/gallerio/gallerio" "$libexec/gallerio/gallerio-wine-check" \
  "$libexec/gallerio/make-classroom"; do
  [ -x "$prefix/$program" ] || { echo "$program is not executable"; exit 1; }
done

# A relative link, so that the tree works wherever it is unpacked.
[ "$(readlink "$prefix/bin/gallerio-make-classroom")" = "../$libexec/gallerio/make-classroom" ] ||
  { echo "bin/gallerio-make-classroom is not the relative link to the kit"; exit 1; }
# Moved after installing, as a package unpacked into another root is.
mv "$prefix" "$work/moved"
prefix=$work/moved
for kit in "$libexec/gallerio/make-classroom" bin/gallerio-make-classroom; do
  class=$work/class-${kit%%/*}
  "$prefix/$kit" "$class" >/dev/null
  cmp "$prefix/$libexec/gallerio/gallerio" "$class/gallerio"
  cmp "$prefix/share/icons/hicolor/scalable/apps/gallerio.svg" "$class/gallerio.svg"
  [ -d "$class/【みんなのLOGO】" ]
  grep -qx "Exec=\"$class/gallerio\"" "$class/gallerio.desktop"
done
