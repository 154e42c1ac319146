BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run tables book test quick clean asan tsan

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Starts the engine in run/, which holds a default vendrake.ini.
run: build tables book
	cd run && exec ../$(BUILD)/vendrake

# The 3- and 4-man tablebases, made once (about a minute and a half on 15 cores).
tables: build
	@test -f run/egtb/.complete || { \
	  echo "Making the 3- and 4-man tablebases in run/egtb (once)..."; \
	  $(BUILD)/tools/tbgen/vendrake-tbgen -z -d run/egtb && touch run/egtb/.complete; }

# The default opening book, made once from the master games in data/ (a few seconds):
# 12 plies of each game give a book of about 4.5 MB.
BOOK_DEPTH ?= 12
book: build
	@test -f run/book.bin || { \
	  echo "Making the opening book run/book.bin from data/master-games.pgn.xz (once)..."; \
	  rm -rf run/.book && mkdir -p run/.book && \
	  xz -dc data/master-games.pgn.xz > run/.book/games.pgn && \
	  printf 'mkbook games.pgn book.bin %s\nquit\n' $(BOOK_DEPTH) | (cd run/.book && ../../$(BUILD)/vendrake) | tail -n 2 && \
	  mv run/.book/book.bin run/book.bin && rm -rf run/.book; }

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
