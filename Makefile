# GameShell: `make test` builds and runs every test; `make demo` runs the demo game end to end.
BUILD     ?= build
JOBS      ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test demo demo-fresh bench check-asan fuzz clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	./scripts/demo $(BUILD)

demo-fresh:
	rm -rf $(BUILD)/demo/data
	$(MAKE) demo

# Warnings are not errors here: GCC 12 at -O3 reports false ones (-Wrestrict, -Warray-bounds) that
# the checked build (make test, CI) does not see; they are still printed.
bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMESHELL_WERROR=OFF
	cmake --build build-release -j $(JOBS)
	./scripts/bench build-release

# AddressSanitizer and UndefinedBehaviorSanitizer with clang (its float-to-integer check included).
SANITIZE_CC  ?= $(shell command -v clang-14 || command -v clang)
SANITIZE_CXX ?= $(shell command -v clang++-14 || command -v clang++)
check-asan: deps
	@test -n "$(SANITIZE_CXX)" || { echo "check-asan: no clang found; scripts/install-deps installs clang-14"; exit 1; }
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGAMESHELL_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets built with clang in build-fuzz/, each run for FUZZ_SECONDS (docs/fuzzing.md).
fuzz: deps
	./scripts/fuzz build-fuzz

clean:
	rm -rf $(BUILD) build-release build-asan build-fuzz
