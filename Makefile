BUILD ?= build
WINDOWS_BUILD ?= build-windows
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
VERSION := 2.28

# `make -jN` hands its job slots to the builds; without -j they use every core.
# JOBS=N sets the count outright (ctest takes it too). MAKEFLAGS holds -j only
# while recipes run, so these are expanded there.
NPROC := $(shell nproc)
MAKE_JOBS = $(filter -j%,$(MAKEFLAGS))
PARALLEL = $(if $(JOBS),-j $(JOBS),$(if $(MAKE_JOBS),,-j $(NPROC)))
TEST_JOBS = $(or $(JOBS),$(patsubst -j%,%,$(MAKE_JOBS)),$(NPROC))

.PHONY: all build run tables tables5 default-book book test quick clean asan tsan windows windows-zip windows-test install uninstall

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DVENDRAKE_TESTS=ON $(CMAKE_FLAGS)
	+cmake --build $(BUILD) $(PARALLEL)

# Starts the engine in run/, which holds a default vendrake.ini.
run: build tables book
	cd run && exec ../$(BUILD)/vendrake

# The 3- and 4-man tablebases, made once (10 to 30 seconds).
tables: build
	@test -f run/egtb/.complete || { \
	  echo "Making the 3- and 4-man tablebases in run/egtb (once)..."; \
	  $(BUILD)/tools/tbgen/vendrake-tbgen -z -d run/egtb && touch run/egtb/.complete; }

# Every 5-man table and the 3- and 4-man ones they need, compressed, beside those of `make tables`
# (TABLES5_DIR): 7.3 GB of files, up to 7.3 GB of memory (TABLES5_MEMORY MB), about 15 minutes
# on 15 cores.
# Run it again after a stop: it checks what is there and builds the rest.
TABLES5_DIR ?= run/egtb
TABLES5_MEMORY ?= 7000
tables5: build
	$(BUILD)/tools/tbgen/vendrake-tbgen -m $(TABLES5_MEMORY) -d $(TABLES5_DIR) 5

# The shipped opening book, $(BUILD)/share/book.bin, made once from the master games
# in data/ (a few seconds): 12 plies of each game give a book of about 4.5 MB
# (CMAKE_FLAGS=-DVENDRAKE_BOOK_DEPTH=N for another depth). The installation and the
# Windows zip hold it; `make run` uses a copy in run/.
default-book: build
	+cmake --build $(BUILD) $(PARALLEL) --target default_book

book: default-book
	@test -f run/book.bin || { cp $(BUILD)/share/book.bin run/book.bin && echo "run/book.bin: the shipped opening book"; }

test: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(TEST_JOBS)

# The fast tests only (seconds): no generator runs, no real-interface matches.
quick: build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS) -L quick

asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=address,undefined"

tsan:
	$(MAKE) build BUILD=build-tsan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread"
	ctest --test-dir build-tsan --output-on-failure --no-tests=error -j $(TEST_JOBS) -R 'Threads'

# 64-bit Windows programs, cross-built with mingw-w64 (package g++-mingw-w64-x86-64-posix).
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DVENDRAKE_TESTS=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$(abspath $(WINDOWS_BUILD))
	+cmake --build $(WINDOWS_BUILD) $(PARALLEL) --target vendrake vendrake-tbgen

# The zip a WinBoard user unpacks: the programs (stripped), the configuration that
# selects strong mode and the shipped book beside it, README and licence, the text
# files with Windows line ends. The book is made by the Linux build: the format is
# the same on both systems.
MINGW_STRIP ?= x86_64-w64-mingw32-strip
WINDOWS_ZIP := $(WINDOWS_BUILD)/vendrake-$(VERSION)-windows-x64.zip
WINDOWS_ZIP_DIR := $(WINDOWS_BUILD)/zip/vendrake-$(VERSION)
windows-zip: windows default-book
	rm -rf $(WINDOWS_BUILD)/zip $(WINDOWS_ZIP)
	mkdir -p $(WINDOWS_ZIP_DIR)
	cp $(WINDOWS_BUILD)/vendrake.exe $(WINDOWS_BUILD)/vendrake-tbgen.exe $(BUILD)/share/book.bin $(WINDOWS_ZIP_DIR)/
	$(MINGW_STRIP) $(WINDOWS_ZIP_DIR)/vendrake.exe $(WINDOWS_ZIP_DIR)/vendrake-tbgen.exe
	cp share/vendrake.ini README.md $(WINDOWS_ZIP_DIR)/
	cp LICENSE $(WINDOWS_ZIP_DIR)/LICENSE.txt
	cd $(WINDOWS_BUILD)/zip && zip -q -X -r ../$(notdir $(WINDOWS_ZIP)) vendrake-$(VERSION) -x '*.ini' '*.md' '*.txt' \
	  && zip -q -X -l ../$(notdir $(WINDOWS_ZIP)) $(addprefix vendrake-$(VERSION)/,vendrake.ini README.md LICENSE.txt)
	@echo "$(WINDOWS_ZIP)"

# The end-to-end suite against the Windows programs under wine, in a wine prefix of its own.
windows-test: build windows
	@command -v wine >/dev/null || { echo "wine is missing (Debian: apt-get install wine wine64)"; exit 1; }
	@prefix=$$(mktemp -d /tmp/vendrake-wine-XXXXXX); \
	export WINEPREFIX=$$prefix WINEDEBUG=-all \
	  VENDRAKE_E2E_RUNNER=wine VENDRAKE_E2E_ENGINE=$(abspath $(WINDOWS_BUILD))/vendrake.exe \
	  VENDRAKE_E2E_TBGEN=$(abspath $(WINDOWS_BUILD))/vendrake-tbgen.exe; \
	wineboot --init >/dev/null 2>&1; \
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(TEST_JOBS) -L e2e; status=$$?; \
	wineserver -k >/dev/null 2>&1; rm -rf $$prefix; exit $$status

# DESTDIR stages the installation (make install PREFIX=/usr DESTDIR=$PWD/stage);
# CMAKE_FLAGS=-DVENDRAKE_INSTALL_GAMES=ON puts the programs in games/.
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(abspath $(BUILD))/install_manifest.txt -P cmake/uninstall.cmake

clean:
	rm -rf build build-asan build-tsan $(WINDOWS_BUILD)
