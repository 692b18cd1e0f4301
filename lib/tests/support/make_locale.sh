#!/bin/sh
# Makes the locale SOURCE.CHARSET (de_DE.UTF-8) in FOLDER with localedef, for
# the tests that find it through LOCPATH=FOLDER; a locale made before is kept.
# It never fails: where localedef or the locale definitions (Debian's locales
# package) are missing, the tests that need the locale skip and say why.
#   make_locale.sh FOLDER SOURCE CHARSET
set -u
folder=$1
source=$2
charset=$3
name=$source.$charset
[ -f "$folder/$name/LC_NUMERIC" ] && exit 0
mkdir -p "$folder" || exit 0
work=$(mktemp -d "$folder/.making.XXXXXX") || exit 0
# -c: a locale with warnings is made all the same; the tests check what it writes.
localedef -c -i "$source" -f "$charset" "$work/$name"
if [ -f "$work/$name/LC_NUMERIC" ]; then
  mv "$work/$name" "$folder/$name"
else
  echo "could not make $name in $folder: the tests that need it skip"
fi
rm -rf "$work"
exit 0
