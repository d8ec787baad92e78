#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then tests applications
# headless the way a user would: tests/headless/project uses
# kitewire_add_app_test from the installed package, and kitewire-run is
# driven directly for what a test project cannot show by itself.
set -euo pipefail
build_dir=$1
project_dir=$2
work=$(mktemp -d)
runner=""
# A run left behind by a failed check would hold the test's output open.
trap 'if [ -n "$runner" ]; then kill "$runner" 2>/dev/null; fi; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
run="$work/prefix/bin/kitewire-run"
imagediff="$work/prefix/bin/kitewire-imagediff"
[ -x "$run" ] && [ -x "$imagediff" ] || fail "kitewire-run and kitewire-imagediff are not installed"
cmake -S "$project_dir" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_FLAGS="${KW_INSTALL_CXX_FLAGS:-}" >/dev/null
cmake --build "$work/build" >/dev/null
mover="$work/build/mover"
unset DISPLAY  # kitewire-run brings its own X server

# Runs the mover through kitewire-run; its status goes to $status.
run_mover() {
  set +e
  output=$("$run" "$@" 2>&1)
  status=$?
  set -e
}

# References: written by one run, matched by the next.
KITEWIRE_UPDATE_REFERENCES=1 ctest --test-dir "$work/build" -R 'mover_(plain|events)$' >/dev/null ||
  fail "writing the references"
[ -f "$work/build/references/mover.png" ] || fail "no reference written"
ctest --test-dir "$work/build" -R 'mover_(plain|events)$' >/dev/null || fail "a reference made by one run fails the next"
echo "references: written, then matched"

# A changed colour fails, with a difference image and a count.
set +e
changed=$(ctest --test-dir "$work/build" -R mover_changed --output-on-failure 2>&1)
changed_status=$?
set -e
[ $changed_status -ne 0 ] || fail "a changed colour passed"
grep -q "pixels differ by more than 0; the first at" <<<"$changed" || fail "no difference count: $changed"
[ -f "$work/build/mover_changed-difference.png" ] || fail "no difference image"
echo "changed colour: fails with a difference image"

# With a fixed step, two runs give the same pixels, and the clock is exact.
run_mover --frames 30 --fixed-step 30 --screenshot "$work/one.png" -- "$mover"
[ $status -eq 0 ] || fail "status $status: $output"
grep -q "mover: frame 30 elapsed 1.0000 mouse 0 75 first colour" <<<"$output" || fail "clock: $output"
run_mover --frames 30 --fixed-step 30 --screenshot "$work/two.png" -- "$mover"
"$imagediff" "$work/one.png" "$work/two.png" || fail "two fixed-step runs differ"
echo "fixed step: identical runs"

# Replayed events move the circle with the mouse and change its colour.
run_mover --frames 30 --fixed-step 30 --events "$project_dir/events.txt" --screenshot "$work/events.png" -- "$mover"
grep -q "mouse 100 40 green" <<<"$output" || fail "events not delivered: $output"
if "$imagediff" "$work/events.png" "$work/one.png" >/dev/null; then fail "events changed nothing on screen"; fi
printf '3 key c\n8 key Escape\n' >"$work/escape.txt"
run_mover --frames 30 --fixed-step 30 --events "$work/escape.txt" --screenshot "$work/escape.png" -- "$mover"
[ $status -eq 0 ] && grep -q "mover: frame 7 .* green" <<<"$output" && [ -f "$work/escape.png" ] ||
  fail "Escape replayed: status $status, $output"
echo "events: delivered through the input dispatch"

# The application's own status and frame: leaving early, crashing.
run_mover --frames 30 --screenshot "$work/early.png" -- "$mover" exit-at 12 3
[ $status -eq 3 ] && grep -q "mover: frame 11 " <<<"$output" && [ -f "$work/early.png" ] ||
  fail "exit at frame 12: status $status, $output"
run_mover --frames 30 -- "$mover" crash-at 5
[ $status -eq 134 ] || fail "a crash gave status $status"
echo "status: 0, 3 and 134 come back"

# A malformed events line stops the run before setup; invalid values are ignored.
printf '4 move 10 20\n6 jump 1 2\n' >"$work/bad.txt"
run_mover --frames 30 --events "$work/bad.txt" -- "$mover"
[ $status -eq 2 ] && grep -q "KITEWIRE_EVENTS $work/bad.txt line 2: unknown event 'jump'" <<<"$output" &&
  ! grep -q "mover:" <<<"$output" || fail "malformed events: status $status, $output"
set +e
output=$(KITEWIRE_FIXED_STEP=fast KITEWIRE_SEED=x KITEWIRE_SCREENSHOT=shot.bmp \
         "$run" --frames 3 -- "$mover" 2>&1)
status=$?
output_frames=$(KITEWIRE_FRAMES=-4 "$run" -- "$mover" exit-at 2 0 2>&1)
set -e
[ $status -eq 0 ] || fail "invalid values: status $status"
for line in "KITEWIRE_FIXED_STEP=fast is not a number of frames per second" \
            "KITEWIRE_SEED=x is not a 32-bit whole number; ignored" \
            "KITEWIRE_SCREENSHOT=shot.bmp is not a file name ending in .png; ignored"; do
  grep -q "$line" <<<"$output" || fail "missing message: $line"
done
grep -q "KITEWIRE_FRAMES=-4 is not a whole number from 1; ignored" <<<"$output_frames" ||
  fail "missing message for KITEWIRE_FRAMES: $output_frames"
echo "bad input: messages"

# Sizes beyond what Xvfb can make are refused in one line, before it starts.
for size in 32768x100 100x32768 23171x23171 65536x1; do
  run_mover --size "$size" -- "$mover"
  [ $status -eq 64 ] && [ "$(wc -l <<<"$output")" -eq 1 ] &&
    grep -q "^kitewire-run: --size $size is larger than Xvfb can make" <<<"$output" ||
    fail "--size $size: status $status, $output"
done
echo "sizes: too large refused"

# SIGTERM and SIGINT go on to the application, which kitewire-run waits for;
# the server goes with it. A shell that reports the signal and leaves with
# status 7, and the mover, which a signal ends. kitewire-run starts with
# SIGINT taken, as from a terminal: this script's background commands would
# start with it ignored.
for sig in TERM INT; do
  for app in shell mover; do
    rm -f "$work/app.pid" "$work/app.signal"
    if [ $app = shell ]; then
      env --default-signal=INT "$run" -- bash -c 'trap "echo $0 >'"$work"'/app.signal; exit 7" '$sig'
        echo $$ >'"$work"'/app.pid; while :; do sleep 0.05; done' "got $sig" &
    else
      env --default-signal=INT "$run" -- bash -c 'echo $$ >'"$work"'/app.pid; exec "$0" exit-at 100000 0' "$mover" &
    fi
    runner=$!
    for _ in $(seq 600); do [ -s "$work/app.pid" ] && break; sleep 0.05; done
    read -r app_pid <"$work/app.pid" || fail "$app did not start"
    xvfb_pid=$(pgrep -P $runner -x Xvfb) || fail "no Xvfb under kitewire-run"
    sleep 0.3
    kill -$sig $runner
    set +e
    wait $runner
    status=$?
    set -e
    if [ $app = shell ]; then
      [ $status -eq 7 ] && [ "$(cat "$work/app.signal")" = "got $sig" ] ||
        fail "$sig to a shell: status $status, $(cat "$work/app.signal" 2>&1)"
    else
      expected=$([ $sig = TERM ] && echo 143 || echo 130)
      [ $status -eq $expected ] || fail "$sig to the mover: status $status"
    fi
    ! kill -0 "$app_pid" 2>/dev/null || fail "$sig: the $app outlived kitewire-run"
    ! kill -0 "$xvfb_pid" 2>/dev/null || fail "$sig: Xvfb outlived kitewire-run"
    runner=""
  done
done
echo "signals: passed on to the application and waited for"
echo "headless runs: all checks passed"
