BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test clean asan tsan

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Starts the engine in run/, which holds a default vendrake.ini.
run: build
	cd run && exec ../$(BUILD)/vendrake

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=address,undefined"

tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread"
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R 'Threads'

clean:
	rm -rf build build-asan build-tsan
