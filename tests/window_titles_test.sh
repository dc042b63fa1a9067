#!/usr/bin/env bash
# The captions the desktop shows for the window's dialogs are exactly the window's own ("警告",
# "选择一个起始目录"), with nothing added. Starts the built window on a virtual X display and
# opens the dialogs by their menu keys, as a user would.
# Usage: tests/window_titles_test.sh ORVALEN_PROGRAM
# Exits 77 (skipped) when xvfb-run or xdotool is missing: scripts/deps.sh test installs them.
set -euo pipefail

# Waits for a window of the program with this exact name (_NET_WM_NAME, what desktops show: the
# older WM_NAME may hold less); names the program's windows when there is none.
expect_window() {
  local name=$1 pid=$2 id
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$pid" '' 2>/dev/null); do
      [ "$(xdotool getwindowname "$id")" = "$name" ] && return 0
    done
    sleep 0.2
  done
  echo "FAIL: no window named '$name'; the program's windows are named:" >&2
  for id in $(xdotool search --pid "$pid" '' 2>/dev/null); do
    echo "  '$(xdotool getwindowname "$id")'" >&2
  done
  return 1
}

if [ "${1:-}" = inside ]; then
  program=$2 work=$3
  "$program" >"$work/window.out" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name '^Orvalen$' |
    head -n 1)
  [ -n "$window" ] || { echo "FAIL: the window did not show" >&2; exit 1; }
  xdotool windowfocus --sync "$window"
  sleep 0.5
  status=0
  xdotool key --delay 200 alt+f d  # 文件 → 选择目录
  expect_window "选择一个起始目录" "$pid" || status=1
  xdotool key Escape
  sleep 0.5
  xdotool windowfocus --sync "$window"  # no window manager gives it back
  xdotool key --delay 200 alt+e h  # 编辑 → 清空历史记录
  expect_window "警告" "$pid" || status=1
  xdotool key Escape
  sleep 0.5
  xdotool windowfocus --sync "$window"
  xdotool key --delay 200 alt+f x  # 文件 → 退出
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  exit $status
fi

program=${1:?usage: window_titles_test.sh ORVALEN_PROGRAM}
for tool in xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (scripts/deps.sh test installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime" "$work/settings"
chmod 700 "$work/runtime"
env -u QT_QPA_PLATFORM -u XDG_CURRENT_DESKTOP HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
  ORVALEN_SETTINGS_DIR="$work/settings" LC_ALL=C.UTF-8 \
  timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" inside "$program" "$work"
