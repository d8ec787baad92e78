#!/usr/bin/env bash
# Installs what is missing, builds Kitewire three times and runs the tests
# under private test servers: the whole suite on a normal build and on one
# with AddressSanitizer and UndefinedBehaviorSanitizer, and the tests of
# threaded code (label "tsan") on a ThreadSanitizer build, which builds only
# their programs (target threaded_tests). Then it runs every fuzz target for 45
# seconds (scripts/fuzz.sh), so that a loader that regressed shows.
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
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKITEWIRE_TSAN=ON \
      -DKITEWIRE_BUILD_BENCHMARKS=OFF -DKITEWIRE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target threaded_tests

# The tests that kill a JACK server under a running audio stream
# (kwSoundStream, which reaches JACK through RtAudio). When RtAudio hears
# that its server is gone, it closes the JACK client from a thread of its own
# while libjack's client thread is still inside RtAudio's shutdown callback;
# now and then that thread is cancelled there, which ends the process through
# std::terminate, inside RtAudio and libjack. The normal and AddressSanitizer
# builds run these tests on their own, giving each up to three tries; the
# ThreadSanitizer build, whose slowness makes that end frequent, leaves them
# out. The sound player and movies have a JACK output of their own, whose
# server-loss tests (OutputServerLoss) run with the others, without retries.
server_kill="ExitsWhenTheServerWasKilledUnderTheStream|StreamServerLoss"

run_suites() {
  local status=0
  echo "== tests: normal build"
  ctest --test-dir build -j "$jobs" -E "$server_kill" --output-on-failure || status=1
  ctest --test-dir build -R "$server_kill" --repeat until-pass:3 --output-on-failure || status=1
  echo "== tests: sanitizer build (address, leak, undefined behaviour)"
  # The leak checker's guess at where __tls_get_addr put a dynamic TLS block
  # goes wrong for Mesa's driver modules now and then, and its tracer then
  # dies reading a bogus range. Without the interception it still scans
  # static TLS and the dynamic linker's own allocations.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-sanitize -j "$jobs" -E "$server_kill" --output-on-failure || status=1
  ctest --test-dir build-sanitize -R "$server_kill" --repeat until-pass:3 --output-on-failure ||
    status=1
  unset ASAN_OPTIONS UBSAN_OPTIONS
  echo "== tests: ThreadSanitizer build (tests labelled tsan)"
  # Suppressions name libraries below Kitewire only (tests/tsan.supp).
  # RtAudio's JACK back end waits on a condition without holding its mutex,
  # which ThreadSanitizer reports as a mutex misuse on every stop. Mesa's
  # software renderer draws on worker threads of its own, which the sanitizer
  # cannot see into; with none, it draws on the calling thread.
  LP_NUM_THREADS=0 \
  TSAN_OPTIONS="suppressions=$root/tests/tsan.supp:report_mutex_bugs=0:second_deadlock_stack=1" \
    ctest --test-dir build-tsan -L tsan -E "$server_kill" -j "$jobs" --output-on-failure || status=1
  return $status
}
export -f run_suites
export root jobs server_kill
status=0
bash scripts/with-test-servers.sh bash -c run_suites || status=1
# A fixed seed: the same inputs on every run, so a failure here is a
# regression, not a new find (scripts/fuzz.sh without it explores).
bash scripts/fuzz.sh all 45 -seed=1 || status=1
exit $status
