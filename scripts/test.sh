#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: first a normal
# build, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz harness for a short while, then the Windows build's suite
# under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. scripts/deps.sh
lumeria_refuse_sudo test.sh
lumeria_install_deps "${LUMERIA_BUILD_PACKAGES[@]}" "${LUMERIA_TEST_PACKAGES[@]}" "${LUMERIA_WINDOWS_PACKAGES[@]}" \
  "${LUMERIA_PACKAGE_PACKAGES[@]}" "${LUMERIA_PACKAGE_TEST_PACKAGES[@]}"

JOBS=$(nproc)
FUZZ_SECONDS=${LUMERIA_FUZZ_SECONDS:-15}

# The tests set their own surroundings (tests/CMakeLists.txt): each test
# program starts an X server of its own, with software OpenGL, the silent
# audio driver and a scratch home, so nothing here depends on a display.

# A suite that fails to configure or build is noted and the next one runs;
# every failure is listed at the end.
failed=()
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$JOBS"
}
run_suite() {
  local dir=$1; shift
  if ! build "$dir" "$@"; then
    failed+=("build in $dir")
    return 0
  fi
  # The tests' scratch folders go into one folder of their own, removed after
  # the suite, so that a test killed at its time limit leaves nothing in /tmp.
  local scratch
  scratch=$(mktemp -d)
  chmod 755 "$scratch"   # a test hands a HOME inside it to a user of its own
  (cd "$dir" && TMPDIR=$scratch ctest --output-on-failure -j "$JOBS" --timeout 600) || failed+=("tests in $dir")
  rm -rf "$scratch"
}

echo "== Build and test"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMERIA_TESTS=ON -DLUMERIA_BENCH=ON

echo "== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMERIA_SANITIZE=ON -DLUMERIA_BENCH=OFF

echo "== Fuzz harnesses, ${FUZZ_SECONDS}s each"
fuzz_failed=0
if ! CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMERIA_FUZZ=ON; then
  failed+=("build in build-fuzz")
else
  # The harnesses run side by side, as many at a time as there are cores;
  # each reports on a line of its own when all are done.
  results=$(mktemp -d)
  fuzz_one() {
    local h=$1 name seeds work
    name=$(basename "$h")
    seeds="$ROOT/fuzz/corpus/$name"
    work=$(mktemp -d)
    [ -d "$seeds" ] && cp -r "$seeds/." "$work/"
    # The harness's own scratch files go beside its work folder, removed with it.
    mkdir "$work.tmp"
    if (cd "$work" && TMPDIR="$work.tmp" "$h" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 "$work" >"$work.log" 2>&1); then
      echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: [0-9]*' "$work.log" | awk '{print $2}' || true) runs)" >"$results/$name.ok"
    else
      { echo "fuzz $name: FAILED"; tail -40 "$work.log"; } >"$results/$name.failed"
    fi
    rm -rf "$work" "$work.log" "$work.tmp"
  }
  pids=()
  for h in "$ROOT"/build-fuzz/bin/*_fuzz; do
    [ -x "$h" ] || continue
    fuzz_one "$h" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$JOBS" ]; then wait "${pids[0]}" || true; pids=("${pids[@]:1}"); fi
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  cat "$results"/*.ok 2>/dev/null || true
  if ls "$results"/*.failed >/dev/null 2>&1; then cat "$results"/*.failed; fuzz_failed=1; fi
  rm -rf "$results"
fi
[ $fuzz_failed -eq 0 ] || failed+=("fuzzing")

# The Windows build (scripts/windows.sh makes the same one) and its suite
# under Wine: the engine's tests, the Windows backend's, and Lumeria.scr end
# to end beside the Linux program of the first suite.
echo "== Windows build and test under Wine"
unset ASAN_OPTIONS UBSAN_OPTIONS
if ! lumeria_mingw_jpeg "$ROOT/build-windows/jpeg"; then
  failed+=("libjpeg-turbo for Windows")
else
  run_suite build-windows -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMERIA_TESTS=ON -DLUMERIA_LINUX_BIN="$ROOT/build/bin"
fi

# The Debian package, built and installed into a fresh minimal Debian in a
# chroot (skipped, on one line, without root or sudo that asks no password).
echo "== The Debian package in a fresh Debian 12 (scripts/test-package.sh)"
./scripts/test-package.sh --build-dir build || failed+=("the Debian package")
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed."
