#!/bin/sh
# The setup program under Wine, silent, each case in a prefix of its own:
#   installer_test.sh install|update|uninstall
# (environment: lib.sh; OVK_VERSION_A / OVK_VERSION_B the two setups'
# versions; OVK_STANDIN the stand-in for a running launcher; OVK_RUNTIME_DECLINED,
# when set, the line the launcher writes when the player declines to install
# the WebView2 runtime, which no Wine prefix has: the installed launcher is
# started and must end that way.)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
case_name=$1
setup_a=$OVK_SETUPS/setup-a.exe setup_b=$OVK_SETUPS/setup-b.exe
: "${OVK_VERSION_A:?}" "${OVK_VERSION_B:?}" "${OVK_STANDIN:?}"
rm -rf "$OVK_WORK"
mkdir -p "$OVK_WORK"

# The program files and licences of build X (a or b) in the folder.
check_program() {
  dir=$1 build=$2
  cmp -s "$dir/orvanel-launcher.exe" "$OVK_SETUPS/$build/orvanel-launcher.exe" ||
    fail "$dir/orvanel-launcher.exe is not the program of setup $build"
  cmp -s "$dir/WebView2Loader.dll" "$OVK_SETUPS/$build/WebView2Loader.dll" || fail "WebView2Loader.dll differs"
  for l in orvanel-launcher webview2-sdk curl libzip re2 zlib nlohmann-json mingw-w64-runtime gcc-runtime; do
    [ -s "$dir/licenses/$l.txt" ] || fail "licence $l.txt missing"
  done
  [ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
}

check_key() {
  dir=$1 version=$2
  w=$(winpath "$dir")
  values=$(reg_values)
  for pair in "DisplayName=Orvanel Launcher" "DisplayVersion=$version" "Publisher=Orvanel Senmire" \
    "DisplayIcon=$w\\orvanel-launcher.exe,0" "InstallLocation=$w" \
    "UninstallString=\"$w\\uninstall.exe\"" "QuietUninstallString=\"$w\\uninstall.exe\" /S" \
    "NoModify=0x1" "NoRepair=0x1"; do
    name=${pair%%=*} want=${pair#*=}
    got=$(reg_value "$name" "$values")
    [ "$got" = "$want" ] || fail "$name is '$got', want '$want'"
  done
  size=$(reg_value EstimatedSize "$values")
  kb=$(du -sk --apparent-size "$dir" | cut -f1)
  case "$size" in 0x*) ;; *) fail "EstimatedSize is '$size'" ;; esac
  [ $((size)) -gt 0 ] && [ $((size)) -le $((kb + 64)) ] || fail "EstimatedSize $((size)) KB for a folder of $kb KB"
}

case "$case_name" in
  install)
    fresh_prefix
    step "silent install into a fresh prefix"
    install "$setup_a" || fail "setup exited with $?"
    check_program "$default_dir" a
    check_key "$default_dir" "$OVK_VERSION_A"
    [ -f "$start_menu_link" ] || fail "no Start menu shortcut"
    target=$(lnk_target "$start_menu_link")
    [ "$target" = "$(winpath "$default_dir")\\orvanel-launcher.exe" ] || fail "the shortcut points at '$target'"
    # Silent: no desktop shortcut, nothing but the program's folder and the shortcut.
    [ ! -e "$user_dir/Desktop/Orvanel Launcher.lnk" ] || fail "a silent install made a desktop shortcut"
    [ ! -e "$appdata/ovk-launcher" ] && [ ! -e "$localappdata/OrvanelLauncher" ] || fail "the setup made the data folders"
    step "install into a folder given with /D= (a name with spaces)"
    chosen="$drive_c/Games/Orvanel Launcher Saya"
    install "$setup_a" "$chosen" || fail "setup with /D= exited with $?"
    check_program "$chosen" a
    check_key "$chosen" "$OVK_VERSION_A"
    if [ -n "${OVK_RUNTIME_DECLINED:-}" ]; then
      step "the installed launcher starts: no WebView2 runtime, the player declines"
      wine_in "$(winpath "$default_dir")\\orvanel-launcher.exe" >"$OVK_WORK/launcher.out" 2>"$OVK_WORK/launcher.err" &
      launcher=$!
      wine_in "$(winpath "$OVK_STANDIN")" --answer-no "Orvanel Launcher" 'C:\ovk-answer.txt' ||
        fail "the launcher asked no question about the runtime"
      status=0
      wait "$launcher" || status=$?
      [ "$status" -eq 1 ] || fail "the launcher ended with $status"
      # One line, ended as Windows' text mode ends it.
      printf '%s\r\n' "$OVK_RUNTIME_DECLINED" | cmp -s - "$OVK_WORK/launcher.err" ||
        fail "the launcher wrote '$(cat "$OVK_WORK/launcher.err")'"
    fi
    ;;

  update)
    fresh_prefix
    step "install $OVK_VERSION_A, then the player's data"
    install "$setup_a" || fail "setup A exited with $?"
    check_program "$default_dir" a
    write_player_data
    before=$(player_data_digest)

    step "the launcher is running: setup $OVK_VERSION_B closes it first"
    cp "$OVK_STANDIN" "$default_dir/orvanel-launcher.exe"
    record=$drive_c/ovk-record.txt
    wine_in "$(winpath "$default_dir")\\orvanel-launcher.exe" "$instance" "$class" 'C:\ovk-record.txt' &
    running=$!
    wait_for_line "$record" ready "$running"
    install "$setup_b" || fail "setup B exited with $?"
    grep -qx closed "$record" || fail "the running launcher was not asked to close"
    wait "$running" || fail "the running launcher ended with $?"
    check_program "$default_dir" b
    check_key "$default_dir" "$OVK_VERSION_B"
    [ "$(player_data_digest)" = "$before" ] || fail "the update changed the player's data"
    for f in "$default_dir"/*.new; do [ ! -e "$f" ] || fail "left behind: $f"; done

    step "a file still held: reported, nothing replaced"
    rm -f "$record"
    fifo=$OVK_WORK/hold.fifo
    mkfifo "$fifo"
    wine_in "$(winpath "$OVK_STANDIN")" --hold "$(winpath "$default_dir")\\WebView2Loader.dll" 'C:\ovk-record.txt' <"$fifo" &
    holder=$!
    exec 8>"$fifo"
    wait_for_line "$record" ready "$holder"
    # The fifo's writing end stays with this shell alone: a Wine process
    # that inherited it would keep the holder waiting.
    status=0
    install "$setup_a" 8>&- || status=$?
    exec 8>&-
    wait "$holder" || true
    [ "$status" -eq 4 ] || fail "the setup ended with $status while WebView2Loader.dll was held (want 4)"
    check_program "$default_dir" b
    [ "$(reg_value DisplayVersion)" = "$OVK_VERSION_B" ] || fail "the failed setup rewrote the uninstall key"
    for f in "$default_dir"/*.new; do [ ! -e "$f" ] || fail "left behind: $f"; done
    [ "$(player_data_digest)" = "$before" ] || fail "the failed setup changed the player's data"

    step "a launcher that does not close: the setup says so and replaces nothing"
    rm -f "$record"
    cp "$OVK_STANDIN" "$default_dir/orvanel-launcher.exe"
    wine_in "$(winpath "$default_dir")\\orvanel-launcher.exe" --stubborn "$instance" "$class" 'C:\ovk-record.txt' &
    stubborn=$!
    wait_for_line "$record" ready "$stubborn"
    status=0
    install "$setup_a" || status=$?
    [ "$status" -eq 3 ] || fail "the setup ended with $status while the launcher kept running (want 3)"
    grep -qx asked "$record" || fail "the running launcher was not asked to close"
    cmp -s "$default_dir/orvanel-launcher.exe" "$OVK_STANDIN" || fail "the running launcher's program was replaced"
    [ "$(reg_value DisplayVersion)" = "$OVK_VERSION_B" ] || fail "the failed setup rewrote the uninstall key"
    ;;

  uninstall)
    fresh_prefix
    outside=$drive_c/outside
    mkdir -p "$outside/deeper"
    printf 'not the launcher'"'"'s\n' >"$outside/keep.txt"
    printf 'nor this\n' >"$outside/deeper/keep.txt"
    outside_before=$(tree_digest "$outside")

    step "silent uninstall keeps the player's data"
    install "$setup_a" || fail "setup exited with $?"
    write_player_data
    before=$(player_data_digest)
    uninstall "$default_dir" || fail "uninstaller exited with $?"
    # The uninstaller run in place (_?=) is the one file it cannot remove.
    left=$(cd "$default_dir" && find . -mindepth 1 ! -name uninstall.exe)
    [ -z "$left" ] || fail "left in the program folder: $left"
    rm -f "$default_dir/uninstall.exe"
    rmdir "$default_dir" || fail "the program folder is not empty"
    ! key_exists || fail "the uninstall key is still there"
    [ ! -e "$start_menu_link" ] || fail "the Start menu shortcut is still there"
    [ "$(player_data_digest)" = "$before" ] || fail "the uninstaller changed the player's data"

    step "with the removal option, links planted inside: settings gone, the outside folder untouched"
    install "$setup_a" || fail "setup exited with $?"
    for link in "$default_dir/planted" "$default_dir/licenses/planted" \
      "$appdata/ovk-launcher/planted" "$localappdata/OrvanelLauncher/planted"; do
      ln -s "$outside" "$link"
    done
    fivem_before=$(tree_digest "$localappdata/FiveM" "$appdata/CitizenFX")
    uninstall "$default_dir" /RemoveSettings || fail "uninstaller exited with $?"
    [ "$(tree_digest "$outside")" = "$outside_before" ] || fail "the uninstaller changed the folder outside"
    [ "$(tree_digest "$localappdata/FiveM" "$appdata/CitizenFX")" = "$fivem_before" ] || fail "FiveM's files changed"
    for d in "$default_dir" "$appdata/ovk-launcher" "$localappdata/OrvanelLauncher"; do
      # What may stay: the links themselves (Wine cannot remove a Unix link
      # through Windows calls) and the running uninstaller.
      left=$(cd "$d" 2>/dev/null && find . -mindepth 1 ! -type l ! -name uninstall.exe ! -name licenses) || true
      [ -z "$left" ] || fail "left in $d: $left"
    done
    [ ! -e "$default_dir/licenses" ] || [ -z "$(find "$default_dir/licenses" -mindepth 1 ! -type l)" ] ||
      fail "licences left"
    ! key_exists || fail "the uninstall key is still there"
    ;;
  *) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
