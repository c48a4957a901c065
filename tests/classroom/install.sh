#!/bin/sh
# The install rules put exactly the programs and files of the desktop where they belong (never
# the MicroWorlds EX stand-in), and the installed kit lays out a classroom from what lies beside
# it.
#   install.sh CMAKE BUILD_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
"$1" --install "$2" --prefix "$prefix" >/dev/null
cat >"$work/expected" <<'LIST'
bin/recodio
libexec/gallerio/gallerio
libexec/gallerio/gallerio-wine-check
libexec/gallerio/make-classroom
share/applications/jp.gallerio.Recodio.desktop
share/gallerio/gallerio.desktop.in
share/icons/hicolor/scalable/apps/gallerio.svg
share/icons/hicolor/scalable/apps/recodio.svg
share/man/man1/recodio.1
share/metainfo/jp.gallerio.Recodio.metainfo.xml
LIST
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
diff -u "$work/expected" "$work/installed"
for program in bin/recodio libexec/gallerio/gallerio libexec/gallerio/gallerio-wine-check \
  libexec/gallerio/make-classroom; do
  [ -x "$prefix/$program" ] || { echo "$program is not executable"; exit 1; }
done

"$prefix/libexec/gallerio/make-classroom" "$work/class"
cmp "$prefix/libexec/gallerio/gallerio" "$work/class/gallerio"
cmp "$prefix/share/icons/hicolor/scalable/apps/gallerio.svg" "$work/class/gallerio.svg"
[ -d "$work/class/【みんなのLOGO】" ]
grep -qx "Exec=\"$work/class/gallerio\"" "$work/class/gallerio.desktop"
