# make run: install what running needs, build the program alone, replay the bundled drive.
# make test: install what the tests need too, build everything, run every test (also under the
# sanitizers).
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
PREFIX ?= /usr/local

.PHONY: all deps deps-run build program configure run test test-plain test-asan test-package install deb bench clean

all: build

# The build tools, SDL2, libpng, pugixml and the font.
deps-run:
	@sh scripts/install-deps.sh run

# That, and GoogleTest, Google Benchmark and the tools the tests drive (socat, gpsd, ...).
deps:
	@sh scripts/install-deps.sh test

$(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A plain build: everything whose packages are there (the tests when GoogleTest is).
build: deps-run $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: what make run needs.
program: deps-run $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target gpsview

run: program
	sh samples/run.sh

# Configured again after deps, so that a build made before GoogleTest was there gets its tests.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory test-plain test-asan test-package

# The test binary in TEST_SHARDS processes at once (tests/run_shards.sh): its tests wait far more
# than they compute. TEST_SHARDS=1 runs it as one process.
TEST_SHARDS ?= 6

test-plain:
	cd $(BUILD) && sh $(CURDIR)/tests/run_shards.sh ./gpsview_tests $(TEST_SHARDS)

$(ASAN_BUILD)/Makefile:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGPSVIEW_SANITIZE=ON

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGPSVIEW_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
		sh $(CURDIR)/tests/run_shards.sh ./gpsview_tests $(TEST_SHARDS)

# What make install and the package hold: the program, its tools and the compressed pages.
INSTALLED := gpsview receiver_sim link_sim gpx2log compressed_docs

install: deps-run $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED)
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The .deb, in $(BUILD)/package (CPack's DEB generator, stripped, installing under /usr).
deb: deps-run $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED)
	cd $(BUILD) && cpack -G DEB

# The .deb through lintian, dpkg into an empty root and out again, man and desktop-file-validate.
test-package: deb
	sh scripts/check-package.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Fuzzing targets (clang and libFuzzer), kept beside the fuzzers.
-include fuzz/fuzz.mk

# make bench: a Release build of its own, then the whole-process benchmark table
# (bench/replay_bench.sh), the live idle measurement and the window under Xvfb
# (bench/window_bench.sh); the micro-benchmarks are $(BENCH_BUILD)/bench/gpsview_bench.
BENCH_BUILD := build-release

$(BENCH_BUILD)/Makefile:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release

bench: deps $(BENCH_BUILD)/Makefile
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target gpsview bench_make_logs bench_make_nmea bench_run_measured gpsview_bench bench_live_idle
	sh bench/replay_bench.sh $(BENCH_BUILD)
	sh bench/nmea_bench.sh $(BENCH_BUILD)
	sh bench/seek_bench.sh $(BENCH_BUILD)
	$(BENCH_BUILD)/bench/bench_live_idle $(BENCH_BUILD)/gpsview 60
	$(BENCH_BUILD)/bench/bench_live_idle $(BENCH_BUILD)/gpsview 30 --nmea
	sh bench/window_bench.sh $(BENCH_BUILD)
