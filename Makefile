# make run: install what is missing, build, replay the bundled drive in the window.
# make test: install what is missing, build, run every test (also under the sanitizers).
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
PREFIX ?= /usr/local

.PHONY: all deps build run test test-plain test-asan install bench clean

all: build

deps:
	@sh scripts/install-deps.sh

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	sh samples/run.sh

test: build test-plain test-asan

test-plain:
	cd $(BUILD) && ./gpsview_tests

$(ASAN_BUILD)/Makefile:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGPSVIEW_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/Makefile
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ./gpsview_tests

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Fuzzing targets (clang and libFuzzer), kept beside the fuzzers.
-include fuzz/fuzz.mk

# make bench: a Release build of its own, then the whole-process benchmark table
# (bench/replay_bench.sh); the micro-benchmarks are $(BENCH_BUILD)/bench/gpsview_bench.
BENCH_BUILD := build-release

$(BENCH_BUILD)/Makefile:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release

bench: deps $(BENCH_BUILD)/Makefile
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target gpsview bench_make_logs bench_make_nmea bench_run_measured gpsview_bench bench_live_idle
	sh bench/replay_bench.sh $(BENCH_BUILD)
	sh bench/nmea_bench.sh $(BENCH_BUILD)
	$(BENCH_BUILD)/bench/bench_live_idle $(BENCH_BUILD)/gpsview 60
	$(BENCH_BUILD)/bench/bench_live_idle $(BENCH_BUILD)/gpsview 30 --nmea
