#!/usr/bin/env bash
# Installs a built tree into a staging folder the way `make install` does
# (cmake --install with PREFIX and DESTDIR), checks that exactly the desktop
# application arrived there, then runs `make uninstall` and checks that it
# took everything away again.
#
# usage: install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
app_id=org.quiltpad.Quiltpad
stage=$(mktemp -d /tmp/quiltpad-install-XXXXXX)
manifest="$build/install_manifest.txt"
failures=0

# The manifest in the build folder is what `make uninstall` reads: keep a real
# installation's manifest as it was.
saved_manifest=""
if [ -f "$manifest" ]; then
  saved_manifest=$(mktemp /tmp/quiltpad-manifest-XXXXXX)
  cp "$manifest" "$saved_manifest"
fi
cleanup() {
  rm -rf "$stage"
  if [ -n "$saved_manifest" ]; then mv "$saved_manifest" "$manifest"; else rm -f "$manifest"; fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
}

# Width and height of a PNG, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
# The first bytes of a file in hex.
magic() { od -An -tx1 -N"$2" "$1" | tr -d ' \n'; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

root="$stage/usr"
hicolor="$root/share/icons/hicolor"
sizes=(16 24 32 48 64 128 256 512)

# ---- exactly these files, nothing else (the page stays inside the executable)
expected=(
  "bin/pandoc"
  "bin/quiltpad"
  "share/applications/$app_id.desktop"
  "share/icons/hicolor/scalable/apps/$app_id.svg"
  "share/metainfo/$app_id.metainfo.xml"
  "share/quiltpad/icons/quiltpad.icns"
  "share/quiltpad/icons/quiltpad.ico"
)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$app_id.png"); done
actual=$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
want=$(printf 'usr/%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$want" ]; then
  fail "installed files differ from the expected list"
  diff <(echo "$want") <(echo "$actual") >&2 || true
fi

# ---- the executable and pandoc beside it
check "quiltpad is an executable file" test -f "$root/bin/quiltpad" -a -x "$root/bin/quiltpad"
check "quiltpad is the built program" cmp -s "$root/bin/quiltpad" "$build/quiltpad"
system_pandoc=$(command -v pandoc || true)
if [ -n "$system_pandoc" ]; then
  check "bin/pandoc is a link to $system_pandoc" test "$(readlink "$root/bin/pandoc")" = "$system_pandoc"
  check "the pandoc beside quiltpad runs" "$root/bin/pandoc" --version >/dev/null
else
  fail "no system pandoc to link to"
fi

# ---- the desktop entry
desktop="$root/share/applications/$app_id.desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "the desktop entry starts 'quiltpad %f'" test "$(entry Exec)" = "quiltpad %f"
check "the desktop entry is an application" test "$(entry Type)" = "Application"
check "the desktop entry names its icon" test "$(entry Icon)" = "$app_id"
check "the desktop entry takes text/markdown" grep -qE '^MimeType=(.*;)?text/markdown;' "$desktop"
if command -v desktop-file-validate >/dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
else
  echo "note: desktop-file-validate not installed; the desktop entry was not validated"
fi

# ---- icons: SVG, the PNG sizes, ICO and ICNS
check "the scalable icon is SVG" grep -q '<svg' "$hicolor/scalable/apps/$app_id.svg"
for s in "${sizes[@]}"; do
  png="$hicolor/${s}x${s}/apps/$app_id.png"
  check "${s}px icon is a PNG" test "$(magic "$png" 8)" = "89504e470d0a1a0a"
  check "${s}px icon is ${s}x${s} (is $(png_size "$png"))" test "$(png_size "$png")" = "${s}x${s}"
done
ico="$root/share/quiltpad/icons/quiltpad.ico"
check "the ICO file has an icon header" test "$(magic "$ico" 4)" = "00000100"
icns="$root/share/quiltpad/icons/quiltpad.icns"
check "the ICNS file has its header" test "$(magic "$icns" 4)" = "69636e73"
icns_length=$(od -An -tu1 -j4 -N4 "$icns" | awk '{ print $1*16777216+$2*65536+$3*256+$4 }')
check "the ICNS header holds the file's length" test "$icns_length" = "$(stat -c %s "$icns")"

# ---- AppStream metadata
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
check "the metadata names the component" grep -q "<id>$app_id</id>" "$metainfo"
check "the metadata launches the desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
else
  echo "note: appstreamcli not installed; the metadata was not validated"
fi

# ---- uninstall takes it all away again
make -s -C "$src" uninstall BUILD="$build" DESTDIR="$stage" >/dev/null
left=$(cd "$stage" && find . \( -type f -o -type l \) | sed 's|^\./||')
[ -z "$left" ] || fail "make uninstall left files behind: $left"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install and uninstall: all checks passed"
