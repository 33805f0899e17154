# Shared by the setup's tests (sourced): Wine prefixes of their own, made
# from the base prefix the fixture left (setups.sh), and the paths and
# registry of the player the setup installs for.
#   OVK_RUNNER  cmake/wine-run.sh      OVK_BASE   the base prefix
#   OVK_WORK    this test's folder     OVK_SETUPS the setups and the programs they carry
#   OVK_APP_ID  the single-instance id
set -eu
: "${OVK_RUNNER:?}" "${OVK_BASE:?}" "${OVK_WORK:?}" "${OVK_SETUPS:?}"
# No menu entries of the test's shortcuts in the desktop of the machine.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wineserver=${OVK_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# The launcher window's class, as the shell names it (and make-setup.sh reads it).
ovk_root=$(cd "$(dirname "$0")/../../.." && pwd)
class=${OVK_WINDOW_CLASS:-$(sed -n 's/.*kWindowClass = L"\([^"]*\)";.*/\1/p' "$ovk_root/src/shell/windows/single_instance.h")}
[ -n "$class" ] || { echo "no kWindowClass in src/shell/windows/single_instance.h" >&2; exit 1; }
# The running launcher's single-instance object.
instance="Local\\${OVK_APP_ID:?}"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvanelLauncher'

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# A prefix no setup has run in: hard links to the base prefix's files
# (nothing rewrites those in place), its own copy of the registry, which
# Wine's server saves, and no note of the base's server.
fresh_prefix() {
  prefix=$OVK_WORK/prefix
  [ ! -d "$prefix" ] || { WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; rm -rf "$prefix"; }
  cp -al "$OVK_BASE" "$prefix"
  rm -f "$prefix/wineserver"
  for reg in "$OVK_BASE"/*.reg; do cp --remove-destination "$reg" "$prefix/${reg##*/}"; done
  drive_c=$prefix/drive_c
  user_dir=
  for d in "$drive_c"/users/*; do
    case "${d##*/}" in Public) ;; *) user_dir=$d ;; esac
  done
  [ -n "$user_dir" ] || fail "no user folder in $prefix"
  appdata=$user_dir/AppData/Roaming
  localappdata=$user_dir/AppData/Local
  default_dir=$localappdata/Programs/Orvanel\ Launcher
  start_menu_link=$appdata/Microsoft/Windows/Start\ Menu/Programs/Orvanel\ Launcher.lnk
  trap 'WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true' EXIT
}

# The Windows path of a Unix path (C: inside the prefix, else Z:).
winpath() {
  case "$1" in
    "$drive_c"/*) printf 'C:%s' "${1#"$drive_c"}" | tr '/' '\\' ;;
    *) printf 'Z:%s' "$1" | tr '/' '\\' ;;
  esac
}

wine_in() { "$OVK_RUNNER" "$prefix" "$@"; }

# Runs one command line as cmd.exe reads it from a batch file and returns
# its exit code. NSIS takes /D= and _?= only unquoted and last, which no
# argument list Wine quotes for a program can give.
run_line() {
  printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$drive_c/ovk-run.bat"
  status=0
  wine_in cmd /c 'C:\ovk-run.bat' || status=$?
  return "$status"
}

setup_line() { printf '"%s" /S%s' "$(winpath "$1")" "${2:+ /D=$(winpath "$2")}"; }
install() { run_line "$(setup_line "$@")"; }

# The uninstaller, silent, waiting for it (_?=) with options before that.
uninstall() {
  dir=$1
  shift
  run_line "\"$(winpath "$dir")\\uninstall.exe\" /S $* _?=$(winpath "$dir")"
}

# The uninstall key's values, one query: "NAME<tab>VALUE" lines.
reg_values() {
  wine_in reg query "$key" 2>/dev/null | tr -d '\r' |
    awk '$2 ~ /^REG_/ { n = $1; $1 = ""; $2 = ""; sub(/^  */, ""); print n "\t" $0 }'
}
# reg_value NAME [VALUES]: one value, from VALUES (reg_values) or a new query.
reg_value() {
  if [ $# -ge 2 ]; then v=$2; else v=$(reg_values); fi
  printf '%s\n' "$v" | awk -F '\t' -v n="$1" '$1 == n { print $2 }'
}
key_exists() { wine_in reg query "$key" >/dev/null 2>&1; }

# The target a shell link names (its LinkInfo's local base path).
lnk_target() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:  # HasLinkTargetIDList
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
if not flags & 0x2:  # HasLinkInfo
    sys.exit("no LinkInfo")
info = pos
header = struct.unpack_from("<I", data, info + 4)[0]
base = struct.unpack_from("<I", data, info + 16)[0]
suffix = struct.unpack_from("<I", data, info + 24)[0]
def cstr(at):
    return data[at:data.index(b"\0", at)].decode("mbcs" if sys.platform == "win32" else "latin-1")
path = cstr(info + base)
if header >= 0x24:  # the Unicode forms follow
    ubase = struct.unpack_from("<I", data, info + 28)[0]
    end = info + ubase
    while data[end:end + 2] != b"\0\0":
        end += 2
    path = data[info + ubase:end].decode("utf-16-le")
print(path + cstr(info + suffix))
PY
}

# A digest of every file below the given folders, names and bytes.
tree_digest() {
  for d in "$@"; do
    (cd "$d" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
  done | sha256sum
}

# The player's data as the launcher and FiveM leave it.
write_player_data() {
  mkdir -p "$appdata/ovk-launcher" "$localappdata/OrvanelLauncher/WebView2/Default" \
    "$localappdata/FiveM/FiveM.app" "$appdata/CitizenFX"
  printf '{"nickname":"Senja","musicEnabled":false}\n' >"$appdata/ovk-launcher/settings.json"
  printf '{"nickname":"Fajar"}\n' >"$appdata/ovk-launcher/settings.json.previous"
  printf 'local storage\n' >"$localappdata/OrvanelLauncher/WebView2/Default/Preferences"
  printf '[Game]\nIVPath=C:\\Games\\GTAV\n' >"$localappdata/FiveM/FiveM.app/CitizenFX.ini"
  printf 'bind keyboard F5 "+ovk_menu"\n' >"$appdata/CitizenFX/fivem.cfg"
}
player_data_digest() {
  tree_digest "$appdata/ovk-launcher" "$localappdata/OrvanelLauncher" "$localappdata/FiveM" "$appdata/CitizenFX"
}

# Waits until the record file holds the line, while the process lives.
wait_for_line() {
  file=$1 line=$2 pid=$3
  while ! grep -qx "$line" "$file" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || grep -qx "$line" "$file" 2>/dev/null || fail "the program ended before it noted '$line'"
    sleep 0.1
  done
}
