# The two commands of the README: `make demo` and `make test`.
.PHONY: all deps build demo test clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release

demo: build
	scripts/demo.sh build/release

test: deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

clean:
	rm -rf build demo-node
