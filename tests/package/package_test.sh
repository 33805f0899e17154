#!/usr/bin/env bash
# Usage: package_test.sh SOURCE_DIR BUILD_DIR APP_ID
# Makes both Debian packages with scripts/package.sh in a build folder of
# their own that starts empty, as on a new machine (a folder left over from
# another build would hide whatever the packages forget to build), checks
# what they hold and declare and what lintian says, installs them with
# apt-get, sees the installed launcher open its window under Xvfb (in a
# network namespace of its own, so nothing leaves the machine), runs the
# status publisher as the service would, and removes both again.
set -euo pipefail
src=$1
build=$2
app_id=$3
name=orvanel-launcher
admin=orvanel-launcher-admin

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the package test installs the packages with apt-get and needs root"
  exit 77
fi
for p in "$name" "$admin"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "SKIPPED: $p is already installed here; the test would remove it"
    exit 77
  fi
done

work=$(mktemp -d /tmp/ovk-package-XXXXXX)
had_user=$(getent passwd ovk-status >/dev/null && echo yes || echo no)
had_www=$([ -e /var/www/ovk ] && echo yes || echo no)
cleanup() {
  [ -n "${launcher_pid:-}" ] && kill "$launcher_pid" 2>/dev/null || true
  for p in "$admin" "$name"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
      apt-get remove -y --purge "$p" >/dev/null 2>&1 || true
    fi
  done
  # What the admin package made and leaves behind on purpose (its user, the
  # published folder) goes too when this test brought it.
  [ "$had_www" = no ] && rm -rf /var/www/ovk
  [ "$had_user" = no ] && getent passwd ovk-status >/dev/null && userdel ovk-status 2>/dev/null
  getent group ovk-status >/dev/null && [ "$had_user" = no ] && groupdel ovk-status 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start=$(date +%s)
pkgbuild=$build/package-build
rm -rf "$pkgbuild"
mapfile -t debs < <(OVK_JOBS=${OVK_JOBS:-2} "$src/scripts/package.sh" "$pkgbuild")
echo "packages built in $(( $(date +%s) - start )) s: ${debs[*]}"
[ ${#debs[@]} -eq 2 ] || fail "scripts/package.sh printed ${#debs[@]} lines, not two package paths"
admin_deb=${debs[0]}
deb=${debs[1]}
[[ "$(basename "$deb")" == ${name}_*.deb ]] || fail "the last line is not the player's package: $deb"
[[ "$(basename "$admin_deb")" == ${admin}_*.deb ]] || fail "the first line is not the admin package: $admin_deb"
for d in "$deb" "$admin_deb"; do [ -f "$d" ] || fail "$d does not exist"; done

info=$(dpkg-deb --info "$deb")
echo "$info"
depends=$(printf '%s\n' "$info" | sed -n 's/^ Depends: //p')
# Resolved by dpkg-shlibdeps: real package names with versions, not a guess.
for lib in 'libc6 (>= ' 'libwebkit2gtk-4.1-0 (>= ' 'libgtk-3-0 (>= ' 'libcurl4 (>= ' 'libzip4 (>= ' 'libre2-'; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[[ "$depends" != *'${'* ]] || fail "unresolved substitution in Depends: $depends"
admin_info=$(dpkg-deb --info "$admin_deb")
echo "$admin_info"
admin_depends=$(printf '%s\n' "$admin_info" | sed -n 's/^ Depends: //p')
for lib in 'libc6 (>= ' 'libcurl4 (>= ' 'libzip4 (>= ' 'adduser'; do
  [[ "$admin_depends" == *"$lib"* ]] || fail "the admin package's Depends lacks $lib: $admin_depends"
done
[[ "$admin_depends" != *webkit* ]] || fail "the admin package depends on WebKit: $admin_depends"

contents=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
want=(./usr/bin/$name ./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml
  ./usr/share/man/man6/$name.6.gz ./usr/share/doc/$name/copyright ./usr/share/doc/$name/changelog.gz)
for size in 16 24 32 48 64 128 256; do want+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"); done
for f in "${want[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -q ovk-admin <<<"$contents" && fail "the player's package holds ovk-admin"
admin_contents=$(dpkg-deb --contents "$admin_deb" | awk '{print $NF}')
for f in ./usr/bin/ovk-admin ./usr/lib/systemd/system/ovk-status.service ./usr/lib/sysusers.d/$admin.conf \
  ./usr/lib/tmpfiles.d/$admin.conf ./usr/share/doc/$admin/examples/status.json ./usr/share/man/man1/ovk-admin.1.gz \
  ./usr/share/doc/$admin/copyright ./usr/share/doc/$admin/changelog.gz; do
  grep -qxF "$f" <<<"$admin_contents" || fail "the admin package lacks $f"
done
grep -q "bin/$name\$" <<<"$admin_contents" && fail "the admin package holds the launcher"

# Debian's own checks: no errors (warnings are listed in the README).
for d in "$deb" "$admin_deb"; do
  lintian --fail-on error --no-tag-display-limit "$d" || fail "lintian reports errors for $(basename "$d")"
done

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
readelf -S "$work/root/usr/bin/$name" | grep -q '\.symtab' && fail "the binary is not stripped"
dpkg-deb -x "$admin_deb" "$work/admin-root"
readelf -S "$work/admin-root/usr/bin/ovk-admin" | grep -q '\.symtab' && fail "ovk-admin is not stripped"
"$work/admin-root/usr/bin/ovk-admin" check-status /dev/null 2>/dev/null && fail "ovk-admin accepted nothing as a status document"
"$work/admin-root/usr/bin/ovk-admin" status --help | grep -q '^usage: ovk-admin status CONFIG OUT_FILE' ||
  fail "the packaged ovk-admin has no status verb"
"$work/admin-root/usr/bin/ovk-admin" check-status "$work/admin-root/usr/share/doc/$admin/examples/status.json" 2>/dev/null &&
  fail "the example configuration passed as a status document"

# Installed the way the README says; no download (every dependency is here).
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" "$admin_deb" || fail "apt-get install"
[ -x /usr/bin/$name ] || fail "/usr/bin/$name is missing after the install"
[ -x /usr/bin/ovk-admin ] || fail "/usr/bin/ovk-admin is missing after the install"

# The service's user: a system account that cannot log in; the folder it
# publishes into is its own.
entry=$(getent passwd ovk-status) || fail "the admin package made no ovk-status user"
uid=$(cut -d: -f3 <<<"$entry")
[ "$uid" -lt 1000 ] || fail "ovk-status is no system user (uid $uid)"
case "$(cut -d: -f7 <<<"$entry")" in */nologin | */false) ;; *) fail "ovk-status can log in: $entry" ;; esac
[ "$(stat -c %U /var/www/ovk/data)" = ovk-status ] || fail "/var/www/ovk/data is not ovk-status's"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /usr/lib/systemd/system/ovk-status.service || fail "systemd-analyze verify ovk-status.service"
fi
unit=/usr/lib/systemd/system/ovk-status.service
grep -qx 'User=ovk-status' "$unit" || fail "the unit does not run as ovk-status"
grep -qx 'ExecStart=/usr/bin/ovk-admin status /etc/ovk-admin/status.json /var/www/ovk/data/server.json' "$unit" ||
  fail "the unit's ExecStart is not the publisher's"

# The publisher as the service runs it: its user, its folder, a game server
# that is not there (a closed loopback port): the document says offline.
mkdir -p "$work/etc"
chmod 755 "$work" "$work/etc"
sed -e 's|"server": "[^"]*"|"server": "http://127.0.0.1:9"|' -e 's|:30120"|:9"|g' \
  "/usr/share/doc/$admin/examples/status.json" >"$work/etc/status.json"
unshare --net -- runuser -u ovk-status -- /usr/bin/ovk-admin status "$work/etc/status.json" /var/www/ovk/data/server.json --once ||
  fail "the publisher did not write the document as ovk-status"
[ "$(stat -c '%U %a' /var/www/ovk/data/server.json)" = "ovk-status 644" ] ||
  fail "the document is not ovk-status's, readable by the web server: $(stat -c '%U %a' /var/www/ovk/data/server.json)"
/usr/bin/ovk-admin check-status /var/www/ovk/data/server.json || fail "check-status refused the published document"
grep -q '"online": false' /var/www/ovk/data/server.json || fail "the document does not say offline"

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

apt-get remove -y --purge "$name" "$admin" >/dev/null || fail "apt-get remove"
[ ! -e /usr/bin/$name ] || fail "/usr/bin/$name is left after the removal"
[ ! -e /usr/bin/ovk-admin ] || fail "/usr/bin/ovk-admin is left after the removal"
echo "package test passed in $(( $(date +%s) - start )) s"
