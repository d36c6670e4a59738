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

# Compares the two example documents: the person's view of the text
# differences, then the visual report.  tessary exits 1 when files differ.
demo: build
	@echo '$$ tessary text examples/before.pdf examples/after.pdf'
	@build/dev/cli/tessary text examples/before.pdf examples/after.pdf; test $$? -le 1
	@echo '$$ tessary visual examples/before.pdf examples/after.pdf -o build/demo-diff.pdf'
	@build/dev/cli/tessary visual examples/before.pdf examples/after.pdf -o build/demo-diff.pdf; test $$? -le 1
	@echo "The visual report is $(CURDIR)/build/demo-diff.pdf"

# An optimised build installed under PREFIX (default /usr/local).
PREFIX ?= /usr/local
install:
	cmake --preset release
	cmake --build --preset release
	cmake --install build/release --prefix "$(PREFIX)"
