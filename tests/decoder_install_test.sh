#!/bin/sh
# The protocol decoder where libsigrokdecode finds it once installed, by
# its own search: the package's prefix /usr puts it in a folder that
# sigrok-cli searches as built, /usr/local in the one it searches under
# XDG_DATA_DIRS (whose default is /usr/local/share:/usr/share), ~/.local
# in the one under XDG_DATA_HOME (~/.local/share by default), which it
# then loads with nothing but HOME set: that copy is marked, so that a
# decoder found elsewhere (a velko package on this machine) cannot pass
# for it.
# Usage: decoder_install_test.sh BUILD
set -u
build=$1
command -v sigrok-cli >/dev/null 2>&1 || { echo "sigrok-cli is missing (Debian package sigrok-cli; scripts/setup installs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
unset SIGROKDECODE_DIR XDG_DATA_HOME XDG_DATA_DIRS

# put PREFIX DESTDIR: installs, and prints the folder the decoder's folder
# went into, as installed (without DESTDIR).
put() {
  DESTDIR=$2 cmake --install "$build" --prefix "$1" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; exit 1; }
  found=$(find "$2$1" -path '*/pic_icsp/pd.py')
  [ -n "$found" ] || { echo "no pic_icsp/pd.py installed under $2$1" >&2; exit 1; }
  found=${found%/pic_icsp/pd.py}
  echo "${found#"$2"}"
}
# searched FOLDER [VAR=VALUE...]: whether libsigrokdecode, with that
# environment, searches FOLDER for decoders.
searched() {
  want=$1
  shift
  env "$@" sigrok-cli -l 5 -L 2>&1 | sed -n '/Protocol decoder search paths/,/^srd: /p' | grep -qxF " - $want"
}

folder=$(put /usr "$tmp/root") || exit 1
searched "$folder" || { echo "prefix /usr installs the decoder in $folder, which libsigrokdecode does not search"; fails=1; }

folder=$(put /usr/local "$tmp/local") || exit 1
searched "$tmp/local$folder" XDG_DATA_DIRS="$tmp/local/usr/local/share" ||
  { echo "prefix /usr/local installs the decoder in $folder, which libsigrokdecode does not search under XDG_DATA_DIRS"; fails=1; }

mkdir "$tmp/home"
folder=$(put "$tmp/home/.local" "") || exit 1
sed -i "s/^    longname = .*/    longname = 'marked copy'/" "$folder/pic_icsp/pd.py"
HOME=$tmp/home sigrok-cli -L 2>&1 | grep -q "^  pic_icsp  *marked copy\$" ||
  { echo "a ~/.local install ($folder) is not the decoder sigrok-cli loads with HOME set alone"; fails=1; }

[ $fails -eq 0 ] && echo "the decoder is where libsigrokdecode looks, installed under /usr, /usr/local and ~/.local"
exit $fails
