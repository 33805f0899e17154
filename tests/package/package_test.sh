#!/usr/bin/env bash
# Usage: package_test.sh SOURCE_DIR BUILD_DIR APP_ID
# Makes the package of the test build with scripts/package.sh, checks what it holds and
# declares, installs it with apt-get, sees the installed launcher open its
# window under Xvfb (in a network namespace of its own, so nothing leaves
# the machine), and removes the package again.
set -euo pipefail
src=$1
build=$2
app_id=$3
name=orvanel-launcher

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the package test installs the package with apt-get and needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed'; then
  echo "SKIPPED: $name is already installed here; the test would remove it"
  exit 77
fi

work=$(mktemp -d /tmp/ovk-package-XXXXXX)
cleanup() {
  [ -n "${launcher_pid:-}" ] && kill "$launcher_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'installed'; then
    apt-get remove -y --purge "$name" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start=$(date +%s)
# The launcher of the test build is packaged as it is: a second (release)
# build would double the suite's build time for the same program.
deb=$(OVK_JOBS=${OVK_JOBS:-2} "$src/scripts/package.sh" "$build" | tail -n 1)
echo "package built in $(( $(date +%s) - start )) s: $deb"
[ -f "$deb" ] || fail "scripts/package.sh did not end with the path of a .deb (got '$deb')"

info=$(dpkg-deb --info "$deb")
echo "$info"
depends=$(printf '%s\n' "$info" | sed -n 's/^ Depends: //p')
# Resolved by dpkg-shlibdeps: real package names with versions, not a guess.
for lib in 'libc6 (>= ' 'libwebkit2gtk-4.1-0 (>= ' 'libgtk-3-0 (>= ' 'libcurl4 (>= ' 'libzip4 (>= ' 'libre2-'; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$depends" != *'${'* ]] || fail "unresolved substitution in Depends: $depends"

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
want=(./usr/bin/$name ./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml)
for size in 16 24 32 48 64 128 256; do want+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for f in "${want[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
readelf -S "$work/root/usr/bin/$name" | grep -q '\.symtab' && fail "the binary is not stripped"

# Installed the way the README says; no download (every dependency is here).
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" || fail "apt-get install"
[ -x /usr/bin/$name ] || fail "/usr/bin/$name is missing after the install"

# The installed launcher, started as the desktop would start it (by name on
# PATH), must show its 1280x720 window.
mkdir -p "$work/home"
cat >"$work/run.sh" <<SCRIPT
#!/bin/sh
export HOME=$work/home
unset APPDATA LOCALAPPDATA USERPROFILE XDG_CONFIG_HOME XDG_DATA_HOME WINEPREFIX
$name >"$work/launcher.log" 2>&1 &
pid=\$!
i=0
while [ \$i -lt 600 ]; do
  if xwininfo -root -tree | grep -q '"Orvanel Launcher": .* 1280x720+'; then
    echo WINDOW
    kill \$pid
    exit 0
  fi
  kill -0 \$pid 2>/dev/null || { echo "the launcher ended"; exit 1; }
  sleep 0.5
  i=\$((i + 1))
done
echo "no window after 300 s"
kill \$pid
exit 1
SCRIPT
chmod +x "$work/run.sh"
shown=$(unshare --net -- xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" dbus-run-session -- "$work/run.sh" || true)
echo "$shown"
[[ "$shown" == *WINDOW* ]] || { cat "$work/launcher.log" >&2; fail "the installed launcher showed no window"; }

apt-get remove -y --purge "$name" >/dev/null || fail "apt-get remove"
[ ! -e /usr/bin/$name ] || fail "/usr/bin/$name is left after the removal"
echo "package test passed in $(( $(date +%s) - start )) s"
