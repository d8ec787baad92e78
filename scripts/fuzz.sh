#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehavior-
# Sanitizer) in build-fuzz/ and runs one of them for a set time:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh all SECONDS        every target and the image sweep, one
#                                      per core at a time
#   scripts/fuzz.sh image_sweep 0      the image sweep alone
# TARGET is a fuzzer under fuzz/ (image_fuzzer, font_fuzzer,
# serial_tree_fuzzer, ...), or image_sweep: the image fuzzer run once over
# every input fuzz/image-sweep.py makes from its seeds (header fields set to
# extremes, files cut short), which finds in FreeImage what coverage cannot
# lead libFuzzer to. Each starts from its seed corpus in
# fuzz/corpus/TARGET (made by fuzz/make-corpora.sh) and keeps what it finds in
# build-fuzz/corpus/TARGET, so later runs go on from there. A crash, a leak, a
# time-out or running out of memory stops the run with status 1 and leaves the
# input in build-fuzz/artifacts/TARGET/; make it a fixture of the normal tests.
# Targets that need a display run on a private X server.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 2 ] || { sed -n '2,17p' "$0" | cut -c3-; exit 2; }
target=$1
seconds=$2
shift 2

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKITEWIRE_FUZZ=ON \
  -DBUILD_TESTING=OFF -DKITEWIRE_BUILD_EXAMPLES=OFF -DKITEWIRE_BUILD_BENCHMARKS=OFF >/dev/null

targets=("$target")
[ "$target" = all ] &&
  targets=($(sed -n 's/^kitewire_add_fuzzer(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt) image_sweep)
fuzzers=("${targets[@]/image_sweep/image_fuzzer}")
cmake --build build-fuzz --target "${fuzzers[@]}" -j "$(nproc)" >/dev/null

# Inputs larger than any seed are of little use to these loaders.
declare -A max_len=([image_fuzzer]=16384 [serial_tree_fuzzer]=4096 [movie_fuzzer]=65536 [events_fuzzer]=8192
                   [shader_fuzzer]=8192)
# Extra seed folders, read but never written.
declare -A seeds=([font_fuzzer]="$root/tests/data")
# Targets that open a window.
declare -A display=([font_fuzzer]=1 [shader_fuzzer]=1)

# As in the test suites: the leak checker's interception of __tls_get_addr
# goes wrong for Mesa's driver modules.
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}
# Targets whose suppressed leaks are named only in a full stack of malloc:
# libraries built without frame pointers cut the fast unwinder's stack short.
declare -A full_stacks=([sound_fuzzer]=1)
# Leaks inside the libraries below Kitewire that no call of ours can free.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Runs one target; its output goes to build-fuzz/TARGET.log, its status to
# build-fuzz/TARGET.status.
run_target() {
  local t=$1
  shift
  local corpus=build-fuzz/corpus/$t artifacts=build-fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  local options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1
                 -artifact_prefix="$root/$artifacts/")
  [ -n "${max_len[$t]:-}" ] && options+=(-max_len="${max_len[$t]}")
  local command=("build-fuzz/fuzz/$t" "${options[@]}" "$@" "$corpus" "fuzz/corpus/$t" ${seeds[$t]:-})
  [ -n "${display[$t]:-}" ] && command=(bash scripts/with-x-server.sh "${command[@]}")
  local result=0
  if [ -n "${full_stacks[$t]:-}" ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" "${command[@]}" >"build-fuzz/$t.log" 2>&1 ||
      result=1
  else
    "${command[@]}" >"build-fuzz/$t.log" 2>&1 || result=1
  fi
  echo $result >"build-fuzz/$t.status"
}

# The image sweep, logged as a target is.
run_image_sweep() {
  local inputs=build-fuzz/sweep/image_fuzzer artifacts=build-fuzz/artifacts/image_sweep
  rm -rf "$inputs"
  mkdir -p "$artifacts"
  python3 fuzz/image-sweep.py fuzz/corpus/image_fuzzer "$inputs" >build-fuzz/image_sweep.log
  local result=0
  build-fuzz/fuzz/image_fuzzer -runs=0 -timeout=25 -rss_limit_mb=2560 \
    -artifact_prefix="$root/$artifacts/" "$inputs" >>build-fuzz/image_sweep.log 2>&1 || result=1
  echo $result >build-fuzz/image_sweep.status
}

# One target per core at a time, each for the whole time given.
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
  if [ "$t" = image_sweep ]; then
    echo "== fuzz: image sweep"
    run_image_sweep &
  else
    echo "== fuzz: $t for $seconds s"
    run_target "$t" "$@" &
  fi
done
wait

# Quiet: libFuzzer's progress lines stay in the logs; the summaries are printed.
status=0
for t in "${targets[@]}"; do
  log=build-fuzz/$t.log
  if [ "$(cat "build-fuzz/$t.status" 2>/dev/null)" = 0 ]; then
    echo "== fuzz: $t"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done|image sweep)' "$log" || true
  else
    status=1
    tail -n 60 "$log"
    echo "fuzz: $t failed; the input is in build-fuzz/artifacts/$t/"
  fi
done
exit $status
