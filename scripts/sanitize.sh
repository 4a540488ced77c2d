#!/usr/bin/env bash
# Sanitizer pass: the C++ tests under AddressSanitizer with UndefinedBehaviorSanitizer, then a
# short fixed run of every fuzz target on its seeds and regression inputs. Builds into
# build-sanitize/ (or $MQDZ_SANITIZE_DIR). The pool's tests under ThreadSanitizer are not here:
# the regular tree builds pool_tests_tsan and its CTest run includes them (tsan.*).
# The fuzz smoke run is repeatable: a fixed seed and MQDZ_FUZZ_RUNS mutations per target (default
# 3000), so a gate that passed here passes on any machine. MQDZ_FUZZ_SECONDS=N fuzzes each target
# for N seconds with a random seed instead, to look for new faults.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
tree=${MQDZ_SANITIZE_DIR:-build-sanitize}
if [[ -n ${MQDZ_FUZZ_SECONDS:-} ]]; then
  budget=(-max_total_time="$MQDZ_FUZZ_SECONDS")
else
  budget=(-runs="${MQDZ_FUZZ_RUNS:-3000}" -seed=1)
fi

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# fuzzer-no-link adds only coverage counters, so one instrumented tree serves tests and fuzzers.
flags="$sanitizers -fsanitize=fuzzer-no-link -g -O1"
# mozjpeg 3.2 forms an out-of-range Huffman table pointer in jdphuff.c before it checks the
# index (and then fails cleanly); its array-bounds check is off, AddressSanitizer still watches
# every access it makes. fuzz/regressions/decode_jpeg holds such a file. Its arithmetic decoder
# shifts -1 left (jdarith.c, `(-1) << Al`), defined in C++20 and done as such by every compiler
# here but undefined in C: that one check (shift-base) is off for mozjpeg alone.
cmake -S . -B "$tree" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
  -DMQDZ_MOZJPEG_CFLAGS="$flags -fno-sanitize=bounds,shift-base" \
  -DMQDZ_POOL_TSAN=OFF -DMQDZ_FUZZ=ON >/dev/null

# The window's shell tests need a display and WebKit; they run in the regular tree only.
tests=(engine_tests pool_tests launcher_tests platform_tests files_tests clientlib_tests update_tests
       vendor_service_tests host_tests cli_tests)
cmake --build "$tree" -j2 --target "${tests[@]}" fuzzers
echo "sanitize: built in $((SECONDS - started)) s"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
# The package test needs the window program, which this tree does not build.
(cd "$tree" && ctest --output-on-failure -j2 -E '_NOT_BUILT$' -LE package)

# Fuzz smoke run: new inputs go to a scratch corpus, never into the repository.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for fuzzer in "$tree"/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  inputs=(fuzz/seeds/"$name")
  [[ -d fuzz/regressions/$name ]] && inputs+=(fuzz/regressions/"$name")
  mkdir -p "$scratch/$name"
  # A frame's claimed length is not allocated before its bytes arrive: inputs stay under 4 KiB,
  # so no single allocation may pass 1 MiB.
  limit=4096
  [[ $name == frame_reader ]] && limit=1
  echo "fuzz: $name (${budget[*]})"
  "$fuzzer" "${budget[@]}" -timeout=60 -rss_limit_mb=4096 -malloc_limit_mb="$limit" \
    -print_final_stats=1 -artifact_prefix="$scratch/$name-" "$scratch/$name" "${inputs[@]}" \
    2>"$scratch/$name.log" || { tail -n 60 "$scratch/$name.log"; echo "fuzz: $name failed"; exit 1; }
  grep -E '^stat::number_of_executed_units' "$scratch/$name.log" || true
done
echo "sanitize: all passed in $((SECONDS - started)) s"
