# The commands of the README: `make demo`, `make serve`, `make test`, `make install`,
# `make bench` and `make fuzz`.
.PHONY: all deps build quiet-build demo serve test install bench fuzz clean

PREFIX ?= /usr/local

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release

# The release build without its output (kept in build/release-build.log, shown when it fails),
# so that what follows on the terminal is the door's.
quiet-build: deps
	@mkdir -p build
	@echo "Building (output in build/release-build.log) ..."
	@{ cmake --preset release && cmake --build --preset release; } >build/release-build.log 2>&1 \
	  || { cat build/release-build.log; exit 1; }

demo: quiet-build
	@scripts/demo.sh build/release

# Installs the door, ranode, the kit library with its headers and CMake package, and the sample
# node under PREFIX (make install PREFIX=$HOME/.local).
install: build
	cmake --install build/release --prefix "$(PREFIX)"

# A remote session for a real telnet client: `telnet 127.0.0.1 2323` (PORT=... to change;
# UTF8=1 for a terminal without CP437).
serve: quiet-build
	@scripts/serve.sh build/release $(or $(PORT),2323) $(if $(UTF8),utf8)

# The tests twice: with the sanitizers, then optimised as the door ships (faults that only
# optimisation shows).
test: deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug
	cmake --preset test-release
	cmake --build --preset test-release
	ctest --preset test-release

# The figures of speed and size in one table (a release build of its own; not part of test).
bench:
	@scripts/install-deps.sh --bench
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench_report

# Every fuzz target for FUZZ_SECONDS each (default four hours; not part of test), FUZZ_JOBS at
# once (default one a core), the corpora kept and grown in FUZZ_CORPUS (default
# build/fuzz/corpus, outside the repository's files).
FUZZ_SECONDS ?= 14400
FUZZ_JOBS ?= $(shell nproc)
fuzz: deps
	FUZZ_JOBS=$(FUZZ_JOBS) $(if $(FUZZ_CORPUS),FUZZ_CORPUS=$(FUZZ_CORPUS)) \
	  scripts/fuzz.sh $(FUZZ_SECONDS) build/fuzz

clean:
	rm -rf build demo-node
