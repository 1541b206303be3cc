#!/usr/bin/env bash
# test-package.sh PACKAGE.deb WMCLOSE: the Debian package installs a working desktop application.
#
# Run as root. The package is unpacked into a throwaway root (dpkg -x keeps its owners and modes,
# so the program's directory belongs to root as it would in /usr/bin), and checked there:
#   - the program, desktop entry, icons and AppStream metadata are where a desktop looks for
#     them, all named by the one application id, and pass desktop-file-validate and
#     appstreamcli validate;
#   - its dependencies are met on this machine, and name the packages of every library the
#     program links, of Qt's xcb platform plugin and of a font with Japanese characters;
#   - the unpacked program, started by an ordinary user on a private Xvfb, shows its window and
#     ends normally when asked to close, keeping its favourites in the user's data directory
#     rather than beside the program.
# Nothing is installed on the machine itself. Prints "N passed, N failed"; exits non-zero on a
# failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# ---- under Xvfb: start the unpacked program as an ordinary user --------------------------------
if [[ ${1-} == --start ]]; then
    program=$2 home=$3 wmclose=$4 class=$5
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$home/runtime" \
        "$program" >"$home/output.txt" 2>&1 &
    pid=$!
    shown=0
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvel$') || shown=$?
    echo "shown=$shown"
    # Desktops match a running window to its desktop entry by the class in WM_CLASS.
    echo "class matches=$(xdotool search --onlyvisible --class "^$class\$" | grep -cx "${window:-none}")"
    "$wmclose" Quorvel >/dev/null 2>&1 || true
    ended=0
    timeout 30 tail --pid="$pid" -f /dev/null || ended=$?
    status=0
    if ((ended == 0)); then
        wait "$pid" || status=$?
    else
        kill -KILL "$pid" 2>/dev/null || true
        status=timeout
    fi
    echo "status=$status"
    exit 0
fi

if (($# != 2)); then
    echo "usage: $0 PACKAGE.deb WMCLOSE" >&2
    exit 2
fi
deb=$(realpath "$1")
wmclose=$(realpath "$2")
if [[ $(id -u) != 0 ]]; then
    echo "$0: run as root: the package's files must belong to root, and the program runs as" \
        "another user" >&2
    exit 2
fi

# In /tmp, which the user the program runs as can reach.
work=$(mktemp -d /tmp/quorvel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "$0")/../checks.sh"
yes_no() { if "$@"; then echo yes; else echo no; fi; }

root=$work/root
dpkg-deb -x "$deb" "$root"

# ---- where the files are ------------------------------------------------------------------------
check "the package installs exactly one program" "quorvel" "$(ls "$root/usr/bin")"
program=$root/usr/bin/quorvel
check "the program is executable by everyone" yes "$(yes_no test "$(stat -c %A "$program")" \
    = -rwxr-xr-x)"
check "the program's directory belongs to root" "root 755" "$(stat -c '%U %a' "$root/usr/bin")"

mapfile -t desktops < <(cd "$root/usr/share/applications" && ls)
check "one desktop entry" 1 "${#desktops[@]}"
id=${desktops[0]%.desktop}
check "the application id is reverse-domain" yes \
    "$(yes_no grep -Eq '^[a-z][a-z0-9]*(\.[A-Za-z][A-Za-z0-9_-]*){2,}$' <<<"$id")"
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
png=$root/usr/share/icons/hicolor/32x32/apps/$id.png
svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
for file in "$metainfo" "$png" "$svg"; do
    check "${file#"$root"} is there" yes "$(yes_no test -s "$file")"
done

desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
check "the desktop entry starts the installed program" quorvel "$(desktop_key Exec)"
check "the desktop entry's icon is named by the id" "$id" "$(desktop_key Icon)"
check "the metadata is for the id" "$id" "$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")"
check "the metadata launches the desktop entry" "$id.desktop" \
    "$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
check "the metadata provides the program" quorvel \
    "$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")"

# PNG: the signature, then the IHDR chunk's width and height as 32-bit big-endian numbers.
check "the 32x32 icon is a PNG" "89504e470d0a1a0a" "$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
check "the 32x32 icon is 32 x 32" "32 32" \
    "$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')"
check "the SVG icon is an SVG" yes "$(yes_no grep -q '<svg' "$svg")"

check "desktop-file-validate passes" "" "$(desktop-file-validate "$desktop" 2>&1)"
validation=0
appstreamcli validate --no-net "$metainfo" >"$work/appstream.txt" 2>&1 || validation=$?
check "appstreamcli validate passes" 0 "$validation"
((validation == 0)) || cat "$work/appstream.txt"

# ---- dependencies -------------------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
# The package names in Depends, one a line, without versions or alternatives' bars.
mapfile -t depended < <(sed 's/([^)]*)//g; s/[[:space:]]//g; s/[,|]/\n/g' <<<"$depends" |
    grep -v '^$')
depends_on() {
    local package
    for package in "${depended[@]}"; do
        [[ $package == "$1" ]] && return 0
    done
    return 1
}
# The package that holds a file, by its path or, with merged /usr, the same path without or with
# /usr; empty when none does.
owner() {
    local path
    for path in "$1" "${1#/usr}" "/usr$1"; do
        dpkg-query -S "$path" 2>/dev/null | sed -n '1s/:.*//p' | grep . && return 0
    done
    return 0
}

# dpkg-checkbuilddeps checks a dependency string against the installed packages, versions and
# alternatives included, as dpkg -i would.
unmet=0
dpkg-checkbuilddeps -d "$depends" /dev/null >"$work/unmet.txt" 2>&1 || unmet=$?
check "every dependency is met on this machine" 0 "$unmet"
((unmet == 0)) || cat "$work/unmet.txt"

mapfile -t needed < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
check "the program links libraries" yes "$(yes_no test "${#needed[@]}" -gt 0)"
for library in "${needed[@]}"; do
    # The file the dynamic linker loads for it.
    path=$(ldd "$program" | awk -v lib="$library" '$1 == lib && $2 == "=>" {print $3}')
    package=$(owner "$path")
    [[ -n $package ]] || package=$(owner "$(realpath "$path")")
    check "$library's package (${package:-none}) is a dependency" yes \
        "$(yes_no depends_on "${package:-none}")"
done

plugin=$(dpkg-query -S '*/qt6/plugins/platforms/libqxcb.so' | sed -n '1s/:.*//p')
check "the xcb platform plugin's package ($plugin) is a dependency" yes \
    "$(yes_no depends_on "$plugin")"

check "Qt's Wayland platform plugin is a dependency" yes "$(yes_no depends_on qt6-wayland)"
check "the desktop portal is recommended" yes \
    "$(yes_no grep -qw xdg-desktop-portal <<<"$(dpkg-deb -f "$deb" Recommends)")"
# The window manager draws the chooser's title, 色の選択, with the system's fonts.
check "a Japanese font package is recommended" yes \
    "$(yes_no grep -Eqw 'fonts-noto-cjk|fonts-ipafont-gothic' <<<"$(dpkg-deb -f "$deb" Recommends)")"
# A fresh machine gets what the package step runs from scripts/packages.txt: CPack's shared
# library scan runs file and dpkg-shlibdeps.
for tool in file dpkg-shlibdeps; do
    package=$(owner "$(command -v "$tool")")
    check "$tool's package (${package:-none}) is in scripts/packages.txt" yes \
        "$(yes_no grep -qx "${package:-none}" "$here/../../scripts/packages.txt")"
done

# The Japanese captions' font is built into the program: no font package is needed, and the
# font's licence notice comes with the program.
fonts=none
for package in "${depended[@]}"; do
    if dpkg-query -L "$package" 2>/dev/null | grep -E '\.(ttf|ttc|otf)$' >/dev/null; then
        fonts=$package
    fi
done
check "no dependency is a font package" none "$fonts"
# The font's family name as its name table spells it, in UTF-16.
check "the program carries the captions' font" yes "$(yes_no grep -qaP \
    '\x00Q\x00u\x00o\x00r\x00v\x00e\x00l\x00 \x00C\x00a\x00p\x00t\x00i\x00o\x00n\x00s' "$program")"
check "the captions' font licence notice is installed" yes \
    "$(yes_no grep -q 'Apache License' "$root/usr/share/doc/quorvel/quorvel-captions-LICENSE.txt")"

# ---- the unpacked program runs ------------------------------------------------------------------
home=$work/home
mkdir -p "$home/runtime"
chmod 0700 "$home/runtime"
chown -R nobody:nogroup "$home"
result=$("$here/../with-xvfb.sh" "$0" --start "$program" "$home" "$wmclose" \
    "$(desktop_key StartupWMClass)")
check "the program's window appears" "shown=0" "$(grep '^shown=' <<<"$result")"
check "the window's class is the desktop entry's StartupWMClass" "class matches=1" \
    "$(grep '^class matches=' <<<"$result")"
check "the program ends normally when closed" "status=0" "$(grep '^status=' <<<"$result")"
if [[ $result != *"status=0"* ]]; then
    cat "$home/output.txt"
fi

# An ordinary user cannot write beside an installed program; the favourites go to their own data
# directory.
check "no favourites file beside the program" "" "$(find "$root" -name Liked.Dat)"
check "the favourites are saved in the user's data directory" yes \
    "$(yes_no test -n "$(find "$home/.local/share" -name Liked.Dat 2>/dev/null)")"

finish_checks
