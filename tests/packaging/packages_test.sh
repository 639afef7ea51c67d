#!/usr/bin/env bash
# Builds the portable archive and the Debian package from a build tree and tries both out in a
# clean temporary folder: layout, control fields, desktop entry, and that the console starts
# from the unpacked archive and through the package's launcher, keeping its files in its own
# folder.
#   packages_test.sh CPACK CPACK_CONFIG
set -uo pipefail
# Sorted listings are compared with fixed lists: byte order, whatever the caller's locale.
export LC_ALL=C

cpack=$1
config=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/glimmercraft-packages.XXXXXX")
pids=()
failures=0

cleanup() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a command in the background and remembers it, so every exit path ends it.
start() {
  "$@" &
  started=$!
  pids+=("$started")
}

# Ends a started process if it still runs, reaps it and forgets it; its exit status is the
# function's.
finish() {
  local pid=$1 status kept=()
  running "$pid" && kill -TERM "$pid" 2>/dev/null
  wait_until 10 not_running "$pid" || kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  for p in "${pids[@]}"; do
    [[ "$p" == "$pid" ]] || kept+=("$p")
  done
  pids=("${kept[@]}")
  return "$status"
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

fatal() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls a condition every 0.1 s until it holds or SECONDS elapse; false on time-out.
wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# A child that has ended stays a zombie until reaped, and kill -0 still finds that.
running() { [[ -r "/proc/$1/stat" && "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)" == [^Z]* ]]; }
not_running() { ! running "$1"; }
exe_is() { [[ "$(readlink "/proc/$1/exe" 2>/dev/null)" == "$2" ]]; }
file_has() { grep -q -- "$2" "$1" 2>/dev/null; }

# Runs a command in FOLDER, standard output to LOG.out, standard error to LOG, no input; the
# command replaces the subshell, so its pid is the started one.
run_in() {
  local folder=$1 log=$2
  shift 2
  cd "$folder" && exec "$@" >"$log.out" 2>"$log" </dev/null
}

# Lists everything under a folder, one relative path a line, sorted.
tree_of() { (cd "$1" && find . -mindepth 1 | sort); }

# Ends a console that must still be running, and checks that SIGTERM is what ended it.
stop_console() {
  local pid=$1 what=$2 status
  running "$pid" || fail "$what: the console ended before it was stopped"
  finish "$pid"
  status=$?
  ((status == 143)) || fail "$what: the console ended with status $status, not by SIGTERM"
}

# Sets `environment` to an env command whose every per-user location lies in FOLDER, so
# anything the console writes outside its own folder shows up there.
clean_env() {
  local folder=$1
  mkdir -p "$folder/home" "$folder/runtime" "$folder/tmp" "$folder/cwd"
  chmod 700 "$folder/runtime"
  environment=(env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
    HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" TMPDIR="$folder/tmp")
}

pkg=$work/packages
for generator in TGZ DEB; do
  timeout 120 "$cpack" --config "$config" -G "$generator" -B "$pkg" >"$work/cpack-$generator.log" 2>&1 ||
    { cat "$work/cpack-$generator.log" >&2; fatal "cpack -G $generator failed"; }
done

# ---------------------------------------------------------------------------------------------
# Portable archive: one top folder holding the console, the simulator and a README.

archives=("$pkg"/glimmercraft-*-Linux-*.tar.gz)
[[ ${#archives[@]} -eq 1 && -f "${archives[0]}" ]] || fatal "expected one archive, found: ${archives[*]}"
archive=${archives[0]}
top=$(basename "$archive" .tar.gz)

entries=$(tar -tzf "$archive" | sed 's|/$||' | sort)
expected=$(printf '%s\n' "$top/README.txt" "$top/glimmercraft" "$top/glimmercraft-sim" | sort)
if ! diff <(echo "$expected") <(echo "$entries") >&2; then
  fail "archive layout differs from: top folder with glimmercraft, glimmercraft-sim, README.txt"
fi

unpacked=$work/operator
mkdir -p "$unpacked"
tar -xzf "$archive" -C "$unpacked" || fatal "cannot unpack $archive"
folder=$unpacked/$top
for program in glimmercraft glimmercraft-sim; do
  [[ -x "$folder/$program" ]] || fail "archive: $program is not executable"
done
file_has "$folder/README.txt" "glimmercraft.ini" || fail "archive: README.txt does not say where the settings go"

# The console with the built-in emulation, so it needs no instrument and opens no dialog.
printf '[COMPORT]\r\nNAME=Vespirol2\r\n' >"$folder/glimmercraft.ini"
before=$(tree_of "$folder")
outside=$work/outside-tgz
clean_env "$outside"
start run_in "$outside/cwd" "$work/tgz-console.log" "${environment[@]}" "$folder/glimmercraft"
console=$started
# Starting and staying up is the check: three seconds without ending, then SIGTERM.
if wait_until 3 not_running "$console"; then
  cat "$work/tgz-console.log" >&2
  fail "archive: the console ended within 3 s"
fi
exe_is "$console" "$folder/glimmercraft" || fail "archive: pid $console is not the unpacked console"
stop_console "$console" archive
created=$(tree_of "$outside")
expected_outside=$(printf '%s\n' ./cwd ./home ./runtime ./tmp)
[[ "$created" == "$expected_outside" ]] ||
  fail "archive: the console created files outside its folder: $(diff <(echo "$expected_outside") <(echo "$created") | grep '^>')"
[[ "$(tree_of "$folder")" == "$before" ]] || fail "archive: the console's folder changed unexpectedly"

# ---------------------------------------------------------------------------------------------
# Debian package: control fields, contents, desktop entry, icon.

debs=("$pkg"/glimmercraft_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fatal "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}

[[ "$(dpkg-deb -f "$deb" Package)" == glimmercraft ]] || fail "deb: Package is not glimmercraft"
depends=$(dpkg-deb -f "$deb" Depends)
for runtime in libqt6widgets6 libqt6serialport6 libqt6gui6 libqt6core6; do
  # A whole package name in the comma-separated list, with or without a version.
  grep -Eq "(^|, )$runtime( |,|$)" <<<"$depends" || fail "deb: Depends lacks $runtime: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$(printf '%s\n' \
  ./usr/bin/glimmercraft \
  ./usr/bin/glimmercraft-sim \
  ./usr/lib/glimmercraft/glimmercraft \
  ./usr/share/applications/glimmercraft.desktop \
  ./usr/share/icons/hicolor/scalable/apps/glimmercraft.svg | sort)
diff <(echo "$expected") <(echo "$files") >&2 || fail "deb: contents differ from the expected files"

root=$work/root
dpkg-deb -x "$deb" "$root" || fatal "dpkg-deb -x failed"
desktop=$root/usr/share/applications/glimmercraft.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >&2 || fail "deb: desktop-file-validate rejects the desktop entry"
else
  echo "desktop-file-validate not installed: desktop entry checked by its fields only"
fi
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[[ -n "$exec_name" && -x "$root/usr/bin/$exec_name" ]] || fail "deb: Exec=$exec_name is not a program in /usr/bin"
[[ -n "$icon_name" && -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ]] ||
  fail "deb: Icon=$icon_name has no icon in hicolor/scalable/apps"
file_has "$desktop" '^Categories=Science;Engineering;$' || fail "deb: Categories are not Science;Engineering;"
if command -v xmllint >/dev/null; then
  xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/glimmercraft.svg" || fail "deb: the icon is not well-formed XML"
fi

# ---------------------------------------------------------------------------------------------
# The launcher, run from the extracted tree: it finds the console relative to itself, so the
# package's own file runs here unchanged.

launcher=$root/usr/bin/glimmercraft
installed=$root/usr/lib/glimmercraft/glimmercraft

# A per-user folder that cannot be made: a clear message, a failure status, no console.
blocked=$work/outside-blocked
clean_env "$blocked"
touch "$blocked/not-a-folder"
if timeout 10 "${environment[@]}" HOME="$blocked/not-a-folder/home" "$launcher" >"$work/blocked.out" 2>&1; then
  fail "launcher: succeeded although the per-user folder cannot be made"
fi
file_has "$work/blocked.out" "cannot create the folder $blocked/not-a-folder/home/.local/share/glimmercraft" ||
  fail "launcher: no clear message for a folder it cannot make: $(cat "$work/blocked.out")"

# First start with the default folder: made, the console copied into it and run from there.
# No settings yet, so the console waits in its port dialog.
first=$work/outside-first
clean_env "$first"
userdir=$first/home/.local/share/glimmercraft
start run_in "$first/cwd" "$work/first.log" "${environment[@]}" "$launcher"
console=$started
if wait_until 10 exe_is "$console" "$userdir/glimmercraft"; then
  cmp -s "$installed" "$userdir/glimmercraft" || fail "launcher: the copy differs from the installed console"
  stop_console "$console" "launcher, first start"
  # The folder, the copy and nothing else: no leftover of the copying, nothing elsewhere.
  created=$(tree_of "$first")
  expected_first=$(printf '%s\n' ./cwd ./home ./home/.local ./home/.local/share \
    ./home/.local/share/glimmercraft ./home/.local/share/glimmercraft/glimmercraft ./runtime ./tmp)
  [[ "$created" == "$expected_first" ]] ||
    fail "launcher: unexpected files: $(diff <(echo "$expected_first") <(echo "$created") | grep '^[<>]')"
else
  cat "$work/first.log" >&2
  fail "launcher: the console did not start from $userdir"
fi

# XDG_DATA_HOME chosen, an old copy from an earlier version in place, and settings that point
# at the simulator with the trace on: the copy is refreshed, and the trace lands in the folder.
second=$work/outside-second
clean_env "$second"
xdg=$second/home/data
userdir=$xdg/glimmercraft
mkdir -p "$userdir"
printf 'an older console\n' >"$userdir/glimmercraft"
start run_in "$work" "$work/sim.log" "$root/usr/bin/glimmercraft-sim" --channels 2
sim=$started
wait_until 10 file_has "$work/sim.log.out" '^/dev/' || fatal "the packaged simulator did not start: $(cat "$work/sim.log")"
port=$(head -n 1 "$work/sim.log.out")
printf '[COMPORT]\r\nNAME=%s\r\n[SETTINGS]\r\nERRLOG=1\r\n' "$port" >"$userdir/glimmercraft.ini"
start run_in "$second/cwd" "$work/second.log" "${environment[@]}" XDG_DATA_HOME="$xdg" "$launcher"
console=$started
if wait_until 10 file_has "$userdir/glimmercraft.err" "SendLine S"; then
  exe_is "$console" "$userdir/glimmercraft" || fail "launcher: pid $console is not the per-user copy"
  cmp -s "$installed" "$userdir/glimmercraft" || fail "launcher: the old copy was not replaced"
  stop_console "$console" "launcher, XDG_DATA_HOME"
else
  cat "$work/second.log" >&2
  fail "launcher: no trace in $userdir while polling the simulator"
fi
[[ -z "$(ls -A "$second/home/.local" 2>/dev/null)" ]] || fail "launcher: used ~/.local although XDG_DATA_HOME was set"
finish "$sim"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "packages checked: $(basename "$archive"), $(basename "$deb")"
