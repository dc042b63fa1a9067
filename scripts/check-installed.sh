#!/usr/bin/env bash
# Checks an installed Orvalen: the files a desktop and a terminal expect and their validity, and
# that the installed programs run, the window finds its manual and keeps its settings in the
# user's configuration folder.
# Usage: scripts/check-installed.sh PREFIX VERSION
#   ORVALEN_INSTALLED_FILES names a file listing the installed files (absolute paths, one a line);
#   without it every file under PREFIX counts as installed.
# Exits 77 (skipped) when a tool it needs is missing: scripts/deps.sh test installs them.
set -euo pipefail

if [ "${1:-}" = window ]; then
  # Runs inside xvfb-run: start the installed window, press F1, then leave by 文件 → 退出.
  shift
  program=$1 work=$2
  "$program" >"$work/window.out" 2>&1 &
  pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Orvalen$' |
    head -n 1)
  [ -n "$window" ] || { echo "the window did not show" >&2; kill "$pid"; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key F1
  for _ in $(seq 100); do [ -s "$work/opened" ] && break; sleep 0.1; done
  xdotool key --delay 200 alt+f x
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the window did not close on 文件 → 退出" >&2
    kill "$pid"
  fi
  wait "$pid"
  exit
fi

prefix=${1:?usage: check-installed.sh PREFIX VERSION}
version=${2:?usage: check-installed.sh PREFIX VERSION}
app_id=org.example.orvalen
icon_sizes=(16 24 32 48 64 128 256)

for tool in desktop-file-validate appstreamcli file man xvfb-run xdotool zip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/deps.sh test installs it)"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Layout: exactly these files, and nothing else ---
expected=(
  bin/Orvalen
  bin/orvalen-find
  "share/applications/$app_id.desktop"
  "share/metainfo/$app_id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$app_id.svg"
  share/orvalen/Orvalen.html
  share/orvalen/Orvalen.en.html
  share/man/man1/orvalen-find.1.gz
  share/man/man1/Orvalen.1.gz
)
for size in "${icon_sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x$size/apps/$app_id.png")
done
printf "$prefix/%s\n" "${expected[@]}" | sort >"$work/expected"
if [ -n "${ORVALEN_INSTALLED_FILES:-}" ]; then
  sort "$ORVALEN_INSTALLED_FILES" >"$work/installed"
else
  find "$prefix" -type f -o -type l | sort >"$work/installed"
fi
if ! diff -u "$work/expected" "$work/installed" >"$work/layout.diff"; then
  fail "installed files differ from the layout (- missing, + unexpected):"
  sed -n '3,$p' "$work/layout.diff" >&2
fi
for program in Orvalen orvalen-find; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done
for size in "${icon_sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "$png is not a $size x $size PNG: $(file -b "$png")"
done

# --- Desktop entry ---
desktop=$prefix/share/applications/$app_id.desktop
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
  for line in Name=Orvalen Exec=Orvalen "Icon=$app_id" "Categories=Utility;Archiving;FileTools;"; do
    grep -qxF "$line" "$desktop" || fail "$desktop lacks the line $line"
  done
  for key in 'Name\[zh_CN\]' 'Comment\[zh_CN\]'; do
    grep -q "^$key=.*[^ -~]" "$desktop" || fail "$desktop has no Chinese $key"
  done
fi

# --- AppStream ---
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects $metainfo"
  grep -q "<release version=\"$version\"" "$metainfo" ||
    fail "$metainfo does not name release $version"
  grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $app_id.desktop"
fi

# --- orvalen-find and its man page ---
find_program=$prefix/bin/orvalen-find
[ "$("$find_program" --version)" = "orvalen-find $version" ] ||
  fail "orvalen-find --version says '$("$find_program" --version)', not $version"
"$find_program" --help >"$work/help" || fail "orvalen-find --help failed"
mkdir -p "$work/tree/deep"
(cd "$work/tree/deep" && mkdir -p docs && echo hi >docs/readme.txt && zip -qr ../a.zip docs)
status=0
(cd "$work" && "$find_program" '*.TXT' tree) >"$work/hits" || status=$?
if [ $status -ne 0 ] || [ "$(cat "$work/hits")" != "$(printf 'tree/a.zip\tdocs\\readme.txt')" ]; then
  fail "orvalen-find '*.TXT' gave status $status and: $(cat "$work/hits")"
fi
status=0
"$find_program" -n '*.txt' "$work/tree/deep" >/dev/null || status=$?
[ $status -eq 1 ] || fail "orvalen-find with nothing to find gave status $status, not 1"
status=0
"$find_program" --no-such-option x 2>/dev/null || status=$?
[ $status -eq 2 ] || fail "orvalen-find with a wrong option gave status $status, not 2"

for page in orvalen-find Orvalen; do
  gz=$prefix/share/man/man1/$page.1.gz
  [ -f "$gz" ] || continue
  if ! LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$gz" >"$work/$page.txt" 2>"$work/man.err" ||
    [ -s "$work/man.err" ]; then
    fail "man $page: $(cat "$work/man.err")"
  fi
  grep -q "$version" "$work/$page.txt" || fail "man $page does not name version $version"
done
if [ -f "$work/orvalen-find.txt" ]; then
  # Every option the program's help names is documented, and so is every exit status.
  for option in $(grep -oE '(^|[ ,])--?[a-z][a-z-]*' "$work/help" | tr -d ' ,' | sort -u); do
    grep -qE "(^|[ ,])$option([ ,=]|$)" "$work/orvalen-find.txt" ||
      fail "man orvalen-find does not document $option"
  done
  sed -n '/^EXIT STATUS/,/^[A-Z]/p' "$work/orvalen-find.txt" >"$work/exit"
  for code in 0 1 2; do
    grep -qE "^ +$code +[A-Z]" "$work/exit" ||
      fail "man orvalen-find does not explain exit status $code"
  done
fi

# --- The window: its libraries, its manual and its settings ---
window_program=$prefix/bin/Orvalen
if ldd "$window_program" | grep 'not found'; then
  fail "Orvalen misses libraries"
fi
mkdir -p "$work/home/.config" "$work/runtime" "$work/path"
chmod 700 "$work/runtime"
# The desktop hands files to xdg-open: this one notes what it was given.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened"\n' "$work" >"$work/path/xdg-open"
chmod +x "$work/path/xdg-open"
status=0
env -u ORVALEN_SETTINGS_DIR -u QT_QPA_PLATFORM -u XDG_CURRENT_DESKTOP HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
  PATH="$work/path:$PATH" LC_ALL=C.UTF-8 \
  timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" window "$window_program" "$work" ||
  status=$?
[ $status -eq 0 ] ||
  fail "the window run ended with status $status: $(cat "$work/window.out" 2>/dev/null)"
help_file=$prefix/share/orvalen/Orvalen.html
opened=$(cat "$work/opened" 2>/dev/null || true)
[ "$opened" = "$help_file" ] || [ "$opened" = "file://$help_file" ] ||
  fail "F1 opened '$opened', not $help_file"
[ -f "$work/home/.config/Orvalen/Orvalen.ini" ] ||
  fail "the window left no settings in the user's folder ~/.config/Orvalen"
[ ! -e "$prefix/bin/Orvalen.ini" ] || fail "the window wrote its settings into $prefix/bin"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed for the installation in $prefix" >&2
  exit 1
fi
echo "Installation in $prefix is complete and works (version $version)"
