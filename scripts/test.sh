#!/usr/bin/env bash
# Installs what is missing, builds Kitewire twice (a normal build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs the whole test
# suite on both, under private test servers; builds the tests of the layers
# with threads of their own (label "threads") with ThreadSanitizer and runs
# them; then runs every fuzz target for a minute (scripts/fuzz.sh), so that a
# loader that regressed shows.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKITEWIRE_SANITIZE=ON \
      -DKITEWIRE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKITEWIRE_TSAN=ON \
      -DKITEWIRE_BUILD_BENCHMARKS=OFF -DKITEWIRE_BUILD_EXAMPLES=OFF >/dev/null
thread_tests=(capture_mailbox_test capture_hub_test video_grabber_test)
cmake --build build-tsan -j "$jobs" --target "${thread_tests[@]}"

run_suites() {
  local status=0
  echo "== tests: normal build"
  ctest --test-dir build -j "$jobs" --output-on-failure || status=1
  echo "== tests: sanitizer build (address, leak, undefined behaviour)"
  # The leak checker's guess at where __tls_get_addr put a dynamic TLS block
  # goes wrong for Mesa's driver modules now and then, and its tracer then
  # dies reading a bogus range. Without the interception it still scans
  # static TLS and the dynamic linker's own allocations.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize -j "$jobs" --output-on-failure || status=1
  echo "== tests: thread sanitizer build (label threads)"
  # Mesa's software renderer draws on worker threads of its own, which the
  # sanitizer cannot see into; with none, it draws on the calling thread.
  LP_NUM_THREADS=0 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan -j "$jobs" -L threads --output-on-failure || status=1
  return $status
}
export -f run_suites
status=0
bash scripts/with-test-servers.sh bash -c run_suites || status=1
bash scripts/fuzz.sh all 60 || status=1
exit $status
