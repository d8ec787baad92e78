#!/usr/bin/env bash
# Installs the built library into a fresh prefix, then uses its kitewire-new
# as a new user would:
#  - bad names, unknown templates and folders in the way are refused with one
#    line, and nothing is written;
#  - every template makes a project that configures with a plain
#    `cmake -B build` (kitewire-new names the prefix), builds, runs from its
#    own folder, writes its references and then passes its own test;
#  - kitewire_add_app copies data/ beside the program and copies it again
#    when a file changes or is added, and installs the program with its data;
#  - kitewire_add_app_test's ENV reaches the application (the camera
#    template's test camera).
# The projects build and test in parallel, one job each.
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
new="$prefix/bin/kitewire-new"
run="$prefix/bin/kitewire-run"
[ -x "$new" ] || fail "kitewire-new is not installed"
unset DISPLAY  # kitewire-run brings its own X server

# Refusals: arguments | the one line expected on standard error.
mkdir -p "$work/refusals/full" "$work/refusals/empty"
touch "$work/refusals/full/main.cpp" "$work/refusals/afile"
cd "$work/refusals"
refusals=(
  "1st|kitewire-new: '1st' is not a valid name: letters, digits and _, not starting with a digit"
  "my-app|kitewire-new: 'my-app' is not a valid name: letters, digits and _, not starting with a digit"
  "../up|kitewire-new: '../up' is not a valid name: letters, digits and _, not starting with a digit"
  "test|kitewire-new: 'test' is a name CMake keeps for its own targets; choose another"
  "full|kitewire-new: full/ exists and is not empty; nothing written"
  "afile|kitewire-new: afile exists and is not a folder; nothing written"
  "ok --template movies|kitewire-new: unknown template 'movies' (empty, shapes, sound, video or camera)"
  "ok --template|kitewire-new: --template needs a name; usage: kitewire-new NAME [--template empty|shapes|sound|video|camera]"
  "ok other|kitewire-new: one name only; usage: kitewire-new NAME [--template empty|shapes|sound|video|camera]"
  "|kitewire-new: usage: kitewire-new NAME [--template empty|shapes|sound|video|camera]"
)
before=$(find . | sort)
for case in "${refusals[@]}"; do
  read -r -a args <<<"${case%%|*}"
  expected=${case#*|}
  set +e
  output=$("$new" "${args[@]}" 2>&1 >/dev/null)
  status=$?
  set -e
  [ $status -eq 64 ] && [ "$output" = "$expected" ] ||
    fail "kitewire-new ${args[*]}: status $status, said: $output"
  [ "$(find . | sort)" = "$before" ] || fail "kitewire-new ${args[*]} wrote: $(find . | sort)"
done
echo "refusals: ${#refusals[@]} cases, one line each, nothing written"
# An empty folder is taken.
"$new" empty --template shapes >/dev/null
[ -f empty/src/testApp.cpp ] && [ -z "$(find . -name '.empty.*')" ] || fail "an empty folder was not filled"
echo "an empty folder: filled"

# One project per template, each built and tested by a job of its own.
cd "$work"
flags=${KW_INSTALL_CXX_FLAGS:-}
build_and_test() {
  local name=$1
  cd "$work/$name"
  cmake -B build -DCMAKE_CXX_FLAGS="$flags" >log.txt 2>&1 || { cat log.txt; return 1; }
  cmake --build build >>log.txt 2>&1 || { cat log.txt; return 1; }
  # Run from the project's folder, as its README says: data/ is found there too.
  "$run" --frames 5 --fixed-step 60 -- ./build/"$name" >>log.txt 2>&1 ||
    { cat log.txt; echo "./build/$name failed"; return 1; }
  KITEWIRE_UPDATE_REFERENCES=1 ctest --test-dir build --output-on-failure >>log.txt 2>&1 ||
    { cat log.txt; echo "$name: writing the references failed"; return 1; }
  ctest --test-dir build --output-on-failure >>log.txt 2>&1 ||
    { cat log.txt; echo "$name: its own test failed"; return 1; }
}
templates=(empty shapes sound video camera)
pids=()
for template in "${templates[@]}"; do
  "$new" "my_$template" --template "$template" >/dev/null
  build_and_test "my_$template" &
  pids+=($!)
done
status=0
for i in "${!templates[@]}"; do
  wait "${pids[$i]}" || { echo "template ${templates[$i]} failed"; status=1; }
done
[ $status -eq 0 ] || fail "a template failed"
for template in "${templates[@]}"; do
  project="$work/my_$template"
  for file in CMakeLists.txt README.md .gitignore src/main.cpp src/testApp.h src/testApp.cpp; do
    [ -f "$project/$file" ] || fail "my_$template has no $file"
  done
done
[ -f my_sound/build/data/chord.wav ] && [ -f my_video/build/data/movie.mp4 ] ||
  fail "the data were not copied beside the programs"
echo "templates: ${templates[*]}: built, ran, references written and matched"

# The camera template's test runs with KITEWIRE_FAKE_CAMERA=1 from its ENV:
# without it the application shows no camera, a picture of its own.
"$run" --frames 60 --fixed-step 60 --screenshot "$work/nocamera.png" -- my_camera/build/my_camera >/dev/null
if "$prefix/bin/kitewire-imagediff" "$work/nocamera.png" my_camera/references/my_camera.png >/dev/null; then
  fail "the camera test's picture is the one without a camera: ENV did not reach it"
fi
echo "ENV: reached the camera template's test"

# Data refreshed: a file added, then changed, is copied at the next build.
cd "$work/my_sound"
echo one >data/notes.txt
cmake --build build >/dev/null
[ "$(cat build/data/notes.txt 2>&1)" = one ] || fail "an added data file was not copied"
echo two >data/notes.txt
cmake --build build >/dev/null
[ "$(cat build/data/notes.txt)" = two ] || fail "a changed data file was not copied again"
echo "data: copied when added and when changed"

# Installed: the program with its data beside it, runnable from there.
cmake --install build --prefix "$work/app" >/dev/null
[ -x "$work/app/bin/my_sound" ] && [ -f "$work/app/bin/data/chord.wav" ] ||
  fail "the program and its data were not installed"
(cd "$work/app/bin" && "$run" --frames 5 --fixed-step 60 -- ./my_sound >/dev/null) ||
  fail "the installed program does not run"
echo "install: the program and its data, and it runs"
echo "kitewire-new: all checks passed"
