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

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz

clean:
	rm -rf build
