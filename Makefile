# A thin wrapper over the CMake presets.
.PHONY: all build test test-sanitize test-tsan fuzz fuzz-long demo bench install deb clean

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

# The tests that call the library from many threads at once, under
# ThreadSanitizer; only their program is built.  TESSARY_SANITIZED stays
# off there: it stands for the ASan build (leak checks, the ASan runtime
# preloaded into Python), which this build is not.
test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan --target test_threads test_batch tessary_cli
	ctest --preset tsan -R 'Threads|Batch'

# The benchmark table (release build, peers, floor); not part of test.
bench:
	sh bench/run.sh

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz

# A longer fuzz run by hand: FUZZ_SECONDS per target (default 600).
FUZZ_SECONDS ?= 600
fuzz-long:
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run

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

# An optimised build installed under PREFIX (default /usr/local, as root):
# the library, header, program, man page, pkg-config file, CMake package
# and the Python module (see README.md, Install).  Into /usr or /usr/local
# the linker cache is refreshed, so other programs find the library at once.
PREFIX ?= /usr/local
install:
	cmake --preset release
	cmake --build --preset release
	cmake --install build/release --prefix "$(PREFIX)"
	@case "$(PREFIX)" in /usr|/usr/|/usr/local|/usr/local/) echo ldconfig; ldconfig;; esac

# The Debian package of the same files, under /usr: DEB_BUILD/tessary_*.deb.
DEB_BUILD ?= build/deb
deb:
	cmake -S . -B "$(DEB_BUILD)" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr -DTESSARY_PYTHON_DIR=lib/python3/dist-packages
	cmake --build "$(DEB_BUILD)"
	cd "$(DEB_BUILD)" && cpack -G DEB
