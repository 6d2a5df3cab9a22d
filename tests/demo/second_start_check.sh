#!/usr/bin/env bash
# A second start of ./scripts/run with nothing changed skips the work it does not need: the
# dependency check asks dpkg once, and scripts/build configures only when the folder lacks a
# setting asked for, whichever of ./scripts/run and ./scripts/test built it last (they share the
# folder, so their settings must be the same). CMake and dpkg-query are stand-ins here that record
# their calls; the configure stand-in keeps its cache as CMake does (settings given replace, the
# rest stay).
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
calls="$work/calls"
cat >"$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
set -euo pipefail
if [[ "$1" == --build ]]; then
  echo build >>"$CALLS"
  exit 0
fi
echo configure >>"$CALLS"
while (($#)); do
  case "$1" in
    -B) build=$2; shift 2 ;;
    -D*=*)
      setting=${1#-D}
      name=${setting%%=*}
      name=${name%%:*}
      mkdir -p "$build"
      touch "$build/CMakeCache.txt" "$build/build.ninja"
      grep -v "^${name}:" "$build/CMakeCache.txt" >"$build/cache.new" || true
      echo "${name}:STRING=${setting#*=}" >>"$build/cache.new"
      mv "$build/cache.new" "$build/CMakeCache.txt"
      shift ;;
    *) shift ;;
  esac
done
FAKE
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
echo dpkg-query >>"$CALLS"
# Everything is installed, in whichever form it was asked for.
for argument in "$@"; do
  [[ "$argument" == -* ]] && continue
  if [[ "$*" == *'${Package}'* ]]; then echo "$argument install ok installed"; else echo -n "install ok installed"; fi
done
FAKE
chmod +x "$work/bin/cmake" "$work/bin/dpkg-query"
export PATH="$work/bin:$PATH" CALLS="$calls"
unset RODODEZ_DEBUG_INFO RODODEZ_BUILD_TYPE RODODEZ_BUILD_TARGETS
folder="$work/build"

failed=0
expect() {
  local what=$1 wanted=$2 got
  got=$(tr '\n' ' ' <"$calls")
  if [[ "$got" != "$wanted" ]]; then
    echo "FAILED: $what: calls were '$got', expected '$wanted'" >&2
    failed=1
  fi
  : >"$calls"
}
: >"$calls"

# As ./scripts/run builds, then as ./scripts/test does (the option it adds for the normal tree),
# then as ./scripts/run again, twice.
as_run() { RODODEZ_BUILD_DIR="$folder" "$source_dir/scripts/build" >/dev/null; }
as_test() {
  RODODEZ_BUILD_DIR="$folder" "$source_dir/scripts/build" -DRODODEZ_EVENTS_SANITIZED_TEST=OFF \
    >/dev/null
}
as_run
expect "the first build" "configure build "
as_test
expect "the test's build, with an option the folder lacks" "configure build "
as_run
expect "a start after the tests" "build "
as_run
expect "a second start" "build "
as_test
expect "the tests again" "build "
RODODEZ_BUILD_DIR="$folder" RODODEZ_DEBUG_INFO=-g "$source_dir/scripts/build" >/dev/null
expect "other debug information" "configure build "

"$source_dir/scripts/install-deps"
expect "the dependency check with everything installed" "dpkg-query "

exit "$failed"
