# The commands of the README: `make demo`, `make serve`, `make test` and `make bench`.
.PHONY: all deps build demo serve test bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release

demo: build
	scripts/demo.sh build/release

# A remote session for a real telnet client: `telnet 127.0.0.1 2323` (PORT=... to change).
serve: build
	scripts/serve.sh build/release $(or $(PORT),2323)

test: deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

# The figures of speed and size in one table (a release build of its own; not part of test).
bench: deps
	cmake --preset bench
	cmake --build --preset bench
	build/bench/bench_report

clean:
	rm -rf build demo-node
