# make fuzz: installs clang and libFuzzer when missing, builds one fuzzer per input surface
# with clang -fsanitize=fuzzer,address,undefined against the program's own sources, runs each
# for FUZZ_SECONDS (FUZZ_PARALLEL at once), then the memory checks of fuzz/memory_check.sh.
# Everything it makes stays in build-fuzz/.
#
#   make fuzz                       60 s per fuzzer
#   make fuzz FUZZ_SECONDS=600      ten minutes each
#   make fuzz-build                 the fuzzers only (build-fuzz/bin/)
#   make fuzz-memory                the memory checks only

FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 6
FUZZ_JOBS ?= 4
FUZZ_OUT ?= build-fuzz
FUZZ_TARGETS := record waypoints format to_number prompts env serial nmea
FUZZ_CXX ?= clang++-14
FUZZ_SANITIZE ?= address,undefined
FUZZ_FONT ?= /usr/share/consolefonts/Lat15-VGA8.psf.gz
FUZZ_PACKAGES := clang-14 libfuzzer-14-dev libclang-rt-14-dev time

# Expanded only when a fuzz rule runs, so that other targets never call pkg-config for it.
FUZZ_VERSION = $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -c9-)
# The pkg-config modules the main build links (IMPORTED_TARGET in CMakeLists.txt), and libpng.
FUZZ_PKGS = $(shell grep -o 'IMPORTED_TARGET [a-z0-9_.+-]*' CMakeLists.txt | cut -d' ' -f2)
FUZZ_CXXFLAGS = -std=c++20 -g -O1 -fno-omit-frame-pointer -Wall -Wextra \
	-fsanitize=$(FUZZ_SANITIZE) -fno-sanitize-recover=all \
	-Isrc -I. -DGPSVIEW_VERSION='"$(FUZZ_VERSION)"' $(shell pkg-config --cflags $(FUZZ_PKGS))
FUZZ_LIBS = $(shell pkg-config --libs $(FUZZ_PKGS)) -lpng -lz

FUZZ_SRCS := $(filter-out src/host/main.cpp,$(wildcard src/*/*.cpp src/*/*/*.cpp))
FUZZ_LIB_OBJS := $(patsubst %.cpp,$(FUZZ_OUT)/obj/%.o,$(FUZZ_SRCS)) $(FUZZ_OUT)/obj/generated/font_data.o
FUZZ_LIB := $(FUZZ_OUT)/libgpsview.a
FUZZ_BINS := $(addprefix $(FUZZ_OUT)/bin/,$(FUZZ_TARGETS))

.PHONY: fuzz fuzz-deps fuzz-build fuzz-run fuzz-memory fuzz-clean

fuzz: fuzz-deps
	$(MAKE) --no-print-directory -j $(FUZZ_JOBS) fuzz-build
	$(MAKE) --no-print-directory fuzz-run
	$(MAKE) --no-print-directory fuzz-memory

# The build's own packages (SDL2, libpng, the font) come from the main deps target; GNU time
# measures the memory checks.
fuzz-deps: deps
	@missing=""; \
	for p in $(FUZZ_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  echo "installing:$$missing"; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

fuzz-build: $(FUZZ_BINS)

fuzz-run: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) sh fuzz/run.sh $(FUZZ_TARGETS)

fuzz-memory: build
	sh fuzz/memory_check.sh $(BUILD)/gpsview

fuzz-clean:
	rm -rf $(FUZZ_OUT)

$(FUZZ_OUT)/generated/font_data.cpp: cmake/font_to_cpp.cmake
	cmake -DFONT=$(FUZZ_FONT) -DOUT=$(abspath $@) -P cmake/font_to_cpp.cmake

# The program's code is instrumented for coverage as well as for the sanitizers. The pixel
# loops of the screen would spend most of a run in comparison tracing, which tells the fuzzer
# nothing about its input: there only the branches are counted.
$(FUZZ_OUT)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_CXXFLAGS) -fsanitize=fuzzer-no-link $(FUZZ_COVERAGE) -MMD -MP -c $< -o $@

$(FUZZ_OUT)/obj/src/machine/screen.o: FUZZ_COVERAGE = -fno-sanitize-coverage=trace-cmp

$(FUZZ_OUT)/obj/generated/font_data.o: $(FUZZ_OUT)/generated/font_data.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_CXXFLAGS) -c $< -o $@

# An archive, so that a fuzzer links only the parts of the program it reaches.
$(FUZZ_LIB): $(FUZZ_LIB_OBJS)
	rm -f $@
	ar rcs $@ $^

# A static pattern rule names every object explicitly, so make keeps them all.
$(FUZZ_BINS): $(FUZZ_OUT)/bin/%: $(FUZZ_OUT)/obj/fuzz/%.o $(FUZZ_LIB)
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_CXXFLAGS) -fsanitize=fuzzer $^ -o $@ $(FUZZ_LIBS)

-include $(wildcard $(FUZZ_OUT)/obj/*/*.d $(FUZZ_OUT)/obj/*/*/*.d $(FUZZ_OUT)/obj/*/*/*/*.d)
