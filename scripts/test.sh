#!/usr/bin/env bash
# Installs what is missing and checks the sources' formatting; then builds
# and runs every test twice, an optimised build and a build under
# AddressSanitizer and UndefinedBehaviorSanitizer; builds the Debian package
# from the optimised build and checks it; then the Windows engine's tests
# under wine and its comparison with the Linux engine; then the engine's
# process tests once more with PAVNET under valgrind's memcheck, which sees
# reads of uninitialised memory the sanitizers do not; then runs the record
# reader's, the record writer's and the whole-run fuzzers briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

passed=0
run_tests() {
  local dir=$1; shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 "$@" | tee "$dir/ctest.log"
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")
  passed=$((passed + ${count:-0}))
}
run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  run_tests "$dir"
}

echo "== house style"
bash scripts/check-format.sh
echo "== optimised build"
run_build build/release -DCMAKE_BUILD_TYPE=Release
echo "== Debian package"
package=$(bash scripts/package-deb.sh build/release | tail -n1)
bash tests/packaging/check_package.sh "$package"
passed=$((passed + 1))
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAVRESP_SANITIZE=ON
echo "== Windows engine (mingw-w64) under wine"
# wine's prefix in a temporary folder, never the user's home; its server
# kept alive between runs (a run then starts in a tenth of the time) and
# ended with the prefix.
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
end_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap end_wine EXIT
WINEDEBUG=-all DISPLAY='' /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p
# The first programs of a new server, started side by side as ctest starts
# them, can wait on each other for ever: start one alone first.
scripts/wine_run.sh cmd /c exit
windows_exe=$(bash scripts/build-windows.sh build/windows | tail -n 1)
# wine now and then ends a program before it has run (nothing written, a
# test failed in a twentieth of its time): a test that fails runs once more
# here, and a fault of ours fails both times.
run_tests build/windows --repeat until-pass:2
bash tests/engine/windows/compare_with_linux.sh "$windows_exe" build/release/PAVRESP/PAVNET
end_wine
trap - EXIT
echo "== the engine's process tests with PAVNET under memcheck"
# Dynamically linked (not Release, so not static): memcheck cannot follow the
# static C library's start-up. Termination requests and the second run in a
# folder are timed for a program that starts in milliseconds, so they are
# left to the other builds.
cmake -S . -B build/memcheck -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPAVRESP_FRONTEND=OFF -DPAVRESP_TOOLS=OFF >/dev/null
cmake --build build/memcheck -j "$jobs" --target PAVNET engine_process_tests
memcheck_logs=$(mktemp -d)
chmod 777 "$memcheck_logs"  # some cases run as nobody
PAVNET_MEMCHECK=$memcheck_logs build/memcheck/tests/engine/engine_process_tests \
  --gtest_filter=-PavnetTermination.*:PavnetLock.* --gtest_brief=1
rm -rf "$memcheck_logs"
echo "== record reader, record writer and whole-run fuzzers"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPAVRESP_FUZZ=ON -DPAVRESP_FRONTEND=OFF -DPAVRESP_TOOLS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_read_values fuzz_write_records fuzz_whole_run
bash tests/engine/fuzz/run_fuzzer.sh build/fuzz fuzz_read_values
bash tests/engine/fuzz/run_fuzzer.sh build/fuzz fuzz_write_records
bash tests/engine/fuzz/run_fuzzer.sh build/fuzz fuzz_whole_run
echo "$passed passed, 0 failed"
