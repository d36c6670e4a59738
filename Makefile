# A thin wrapper over the CMake presets.
.PHONY: all build test test-sanitize fuzz demo bench install clean

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

test: build
	ctest --preset dev

test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

# The benchmark table (release build, peers, floor); not part of test.
bench:
	sh bench/run.sh

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz

clean:
	rm -rf build
