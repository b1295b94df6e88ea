# The two commands of the README: `make demo` and `make test`.
.PHONY: all deps build demo test install clean

PREFIX ?= /usr/local

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release

demo: build
	scripts/demo.sh build/release

# Installs the door, ranode, the kit library with its headers and CMake package, and the sample
# node under PREFIX (make install PREFIX=$HOME/.local).
install: build
	cmake --install build/release --prefix "$(PREFIX)"

test: deps
	cmake --preset debug
	cmake --build --preset debug
	ctest --preset debug

clean:
	rm -rf build demo-node
