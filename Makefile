BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run tables test quick clean asan tsan

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Starts the engine in run/, which holds a default vendrake.ini.
run: build tables
	cd run && exec ../$(BUILD)/vendrake

# The 3- and 4-man tablebases, made once (about a minute and a half on 15 cores).
tables: build
	@test -f run/egtb/.complete || { \
	  echo "Making the 3- and 4-man tablebases in run/egtb (once)..."; \
	  $(BUILD)/tools/tbgen/vendrake-tbgen -z -d run/egtb && touch run/egtb/.complete; }

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The fast tests only (seconds): no generator runs, no real-interface matches.
quick: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L quick

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=address,undefined"

tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread"
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -R 'Threads'

clean:
	rm -rf build build-asan build-tsan
