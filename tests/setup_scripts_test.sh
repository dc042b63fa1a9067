#!/usr/bin/env bash
# scripts/deps.sh and run.sh against stand-ins for apt, dpkg and cmake: deps.sh waits for the
# locks of another package manager at work and installs whichever 7-Zip the package lists offer;
# run.sh builds only what the window needs.
# Usage: tests/setup_scripts_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder=${1:?usage: setup_scripts_test.sh SOURCE_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/bin state=$work/state
mkdir -p "$stubs" "$state"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# dpkg-query: every package is installed but those named in state/absent.
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
package=${!#}
grep -qx "$package" "$STATE/absent" 2>/dev/null && exit 1
printf 'install ok installed'
STUB
# apt-cache policy: a candidate only for the packages named in state/offered.
cat >"$stubs/apt-cache" <<'STUB'
#!/usr/bin/env bash
package=${!#}
printf '%s:\n  Installed: (none)\n' "$package"
if grep -qx "$package" "$STATE/offered" 2>/dev/null; then
  printf '  Candidate: 1.0-1\n'
else
  printf '  Candidate: (none)\n'
fi
STUB
# apt-get: notes its arguments. While state/lists-busy counts down, another apt holds the package
# lists' lock; with state/dpkg-busy another dpkg holds its lock, which only an apt-get told to
# wait for it (DPkg::Lock::Timeout) gets past.
cat >"$stubs/apt-get" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$STATE/apt-calls"
case " $* " in
  *" update "*)
    busy=$(cat "$STATE/lists-busy" 2>/dev/null || echo 0)
    if [ "$busy" -gt 0 ]; then
      echo $((busy - 1)) >"$STATE/lists-busy"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
      exit 100
    fi ;;
  *" install "*)
    if [ -e "$STATE/dpkg-busy" ] && [[ "$*" != *DPkg::Lock::Timeout=* ]]; then
      echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
      exit 100
    fi ;;
esac
STUB
cat >"$stubs/sudo" <<'STUB'
#!/usr/bin/env bash
exec "$@"
STUB
# cmake: notes its arguments; the build folder's targets come from state/targets.
cat >"$stubs/cmake" <<'STUB'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$STATE/cmake-calls"
[ "$*" = "--build build-app --target help" ] && cat "$STATE/targets"
exit 0
STUB
chmod +x "$stubs"/*
export STATE=$state PATH=$stubs:$PATH ORVALEN_APT_LOCK_WAIT=30

deps() {
  rm -f "$state"/apt-calls
  "$source_folder/scripts/deps.sh" "$@" >"$work/deps.out" 2>&1
}

# A fresh machine: another apt updates the lists for two seconds and dpkg is busy.
printf '%s\n' xdotool 7zip p7zip-full >"$state/absent"
echo p7zip-full >"$state/offered"
echo 2 >"$state/lists-busy"
touch "$state/dpkg-busy"
if deps build test; then
  [ "$(grep -c ' update' "$state/apt-calls")" -eq 3 ] ||
    fail "deps.sh did not try the lists again while they were locked: $(cat "$state/apt-calls")"
  install=$(grep ' install ' "$state/apt-calls" || true)
  [[ " $install " == *" xdotool "* ]] || fail "deps.sh did not install xdotool: $install"
  [[ " $install " == *" p7zip-full "* ]] ||
    fail "deps.sh did not install p7zip-full, the 7-Zip on offer: $install"
  [[ " $install " != *" 7zip "* ]] || fail "deps.sh asked for 7zip, which is not on offer"
else
  fail "deps.sh failed while another package manager held its locks: $(cat "$work/deps.out")"
fi
rm -f "$state/dpkg-busy"

# Where both are on offer, the one with 7zz; where either is installed, neither.
printf '%s\n' 7zip p7zip-full >"$state/offered"
deps test || fail "deps.sh test failed: $(cat "$work/deps.out")"
grep -q ' install .* 7zip' "$state/apt-calls" || fail "deps.sh did not choose 7zip: $(cat "$state/apt-calls")"
echo 7zip >"$state/absent"
deps test bench || fail "deps.sh test bench failed: $(cat "$work/deps.out")"
[ ! -e "$state/apt-calls" ] || fail "deps.sh called apt-get with p7zip-full installed: $(cat "$state/apt-calls")"

# run.sh builds the window and nothing else, or orvalen-find alone where Qt is missing.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build-app/app" "$tree/build-app/cli"
cp "$source_folder/run.sh" "$tree/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/deps.sh"
printf '#!/bin/sh\necho "window started"\n' >"$tree/build-app/app/Orvalen"
printf '#!/bin/sh\necho "orvalen-find help"\n' >"$tree/build-app/cli/orvalen-find"
chmod +x "$tree/scripts/deps.sh" "$tree/build-app/app/Orvalen" "$tree/build-app/cli/orvalen-find"
builds() { grep -- '--build' "$state/cmake-calls" | grep -v -- '--target help' || true; }

printf 'Orvalen: phony\norvalen-find: phony\norvalen-window-bench: phony\n' >"$state/targets"
rm -f "$state/cmake-calls"
output=$(QT_QPA_PLATFORM=offscreen "$tree/run.sh" 2>&1) || fail "run.sh failed: $output"
[ "$output" = "window started" ] || fail "run.sh did not start the window: $output"
[ "$(builds)" = "--build build-app --target Orvalen" ] ||
  fail "run.sh built more than the window: $(builds)"

printf 'orvalen-find: phony\n' >"$state/targets"
rm -f "$state/cmake-calls"
output=$("$tree/run.sh" 2>&1) || fail "run.sh without Qt failed: $output"
[ "$output" = "orvalen-find help" ] || fail "run.sh without Qt did not show orvalen-find: $output"
[ "$(builds)" = "--build build-app --target orvalen-find" ] ||
  fail "run.sh without Qt built more than orvalen-find: $(builds)"

[ $failures -eq 0 ] || exit 1
echo "deps.sh and run.sh behave"
