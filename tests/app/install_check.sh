#!/usr/bin/env bash
# Installs the built program into a temporary tree and checks it as a Debian user gets it:
# every file in place, the desktop entry and the metadata valid, the installed program's data
# in the user's data folder and nowhere else, and a package lintian finds no error in.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
root="$work/root"
app_id=io.github.xuange.qingjianbu
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
expected=(
  usr/bin/qingjianbu usr/bin/qjbtool
  usr/share/qingjianbu/原始数据.TX5
  usr/share/applications/$app_id.desktop
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/man/man1/qingjianbu.1.gz usr/share/man/man1/qjbtool.1.gz
)
for size in 16 24 32 48 64 128 256; do expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
expected+=("usr/share/icons/hicolor/scalable/apps/$app_id.svg")
for f in "${expected[@]}"; do [[ -f "$root/$f" ]] || fail "not installed: $f"; done
[[ -e "$root/usr/bin/原始数据.TX5" ]] && fail "the template is installed beside the program"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "metainfo"
man -l "$root/usr/share/man/man1/qingjianbu.1.gz" >/dev/null 2>&1 || zcat "$root/usr/share/man/man1/qingjianbu.1.gz" | grep -q '^\.TH' || fail "man page"

# The installed program, as a user starts it: the data goes to the data folder only.
home="$work/home"
mkdir -p "$home"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QJB_APPDIR
listing() { (cd "$root" && find . -printf '%p %s %m\n' | sort); }
before=$(listing)
"$root/usr/bin/qingjianbu" --version | grep -q 5.0.387 || fail "--version"
[[ -z "$(ls -A "$home")" ]] || fail "--version wrote files: $(ls -A "$home")"

data="$XDG_DATA_HOME/晴笺簿"
"$root/usr/bin/qingjianbu" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 300); do [[ -f "$data/通讯数据.TX5" && -f "$data/晴笺簿.lock" ]] && break; sleep 0.1; done
[[ -f "$data/通讯数据.TX5" ]] || { cat "$work/log" >&2; fail "no database in $data"; }
sleep 1
kill "$pid"; wait "$pid" 2>/dev/null || true
[[ $(stat -c %a "$data") == 700 ]] || fail "data folder mode $(stat -c %a "$data")"
[[ $(stat -c %a "$data/通讯数据.TX5") == 600 ]] || fail "database mode $(stat -c %a "$data/通讯数据.TX5")"
[[ "$before" == "$(listing)" ]] || fail "the installed tree changed: $(diff <(echo "$before") <(listing))"
others=$(cd "$home" && find . -mindepth 1 -not -path './data' -not -path './data/晴笺簿*' -not -path './cache*' -not -path './config' -print)
[[ -z "$others" ]] || fail "written outside the data folder: $others"

# The installed tool prepares the same folder: a fresh user gets it made, with the template.
XDG_DATA_HOME="$home/tooldata" "$root/usr/bin/qjbtool" start >/dev/null || fail "qjbtool start"
[[ -f "$home/tooldata/晴笺簿/通讯数据.TX5" && $(stat -c %a "$home/tooldata/晴笺簿") == 700 ]] ||
  fail "qjbtool start did not prepare the data folder"
[[ "$before" == "$(listing)" ]] || fail "qjbtool start changed the installed tree"

# The package from this build: lintian must find no error.
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null) || fail "cpack"
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqt6 || fail "Depends lacks the Qt libraries: $(dpkg-deb -f "$deb" Depends)"
# Chinese needs an input method engine with a frontend Qt 6 talks to: fcitx5 with its Chinese
# addons and Qt 6 module, or IBus with libpinyin (Qt's IBus support is in libqt6gui6).
recommends=$(dpkg-deb -f "$deb" Recommends)
for want in 'fcitx5 | ibus-libpinyin' 'fcitx5-chinese-addons | ibus-libpinyin' 'fcitx5-frontend-qt6 | ibus-libpinyin'; do
  grep -qF "$want" <<<"$recommends" || fail "Recommends lacks '$want': $recommends"
done
# Every name recommended is a real package, where the package lists are at hand.
if compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  for p in $(tr ',|' '\n\n' <<<"$recommends" | awk '{print $1}'); do
    apt-cache show "$p" >/dev/null 2>&1 || fail "Recommends names no package: $p"
  done
fi
lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
cat "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian errors"
echo "install check passed"
