# Quick start:
#   make run    build, then start dovralin on a copy of the bundled sample drive
#   make test   build and run every test (plain build, then under ASan+UBSan)
#
# Other targets: build, sanitize, bench, bench-million, fuzz (short runs), fuzz-long, install,
# clean.

BUILD     ?= build
SANITIZE  ?= build-sanitize
FUZZBUILD ?= build-fuzz
DRIVE     ?= work-drive
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

WERROR    ?= OFF

.PHONY: all build run test test-plain test-quick test-sanitize sanitize bench bench-million bench-startup fuzz fuzz-long format format-check install clean

all: build

build:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DDOVRALIN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# The sample drive is copied once into $(DRIVE), so the bundled files stay clean.
run: build
	@if [ ! -d $(DRIVE) ]; then cp -R examples/drive $(DRIVE); echo "copied the sample drive to $(DRIVE)/"; fi
	cd $(DRIVE) && ../$(BUILD)/dovralin

sanitize:
	cmake -S . -B $(SANITIZE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DDOVRALIN_SANITIZE=ON -DDOVRALIN_BENCH=OFF -DDOVRALIN_WERROR=$(WERROR)
	cmake --build $(SANITIZE) -j $(JOBS)

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests alone (no end-to-end and no slow tests): a few seconds.
test-quick: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

test-sanitize: sanitize
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-plain test-sanitize
	@if [ -f fuzz/run.sh ]; then bash fuzz/run.sh $(FUZZBUILD) 8; fi

fuzz:
	bash fuzz/run.sh $(FUZZBUILD) 8

fuzz-long:
	bash fuzz/run.sh $(FUZZBUILD) 600

bench: build
	$(BUILD)/service_traps_bench
	bash bench/listing_vs_ls.sh $(BUILD)/bench-dir
	BUILD=$(abspath $(BUILD))/bench-index bash bench/index_build.sh
	bash bench/terminal_output.sh $(BUILD)

# A users tree of a million files: needs a few minutes and about 1 GB of disk.
bench-million: build
	BUILD=$(abspath $(BUILD))/bench-million bash bench/million_files.sh

# Start-up next to ls -lR, find, ncdu and gdu on trees of 100k and 1M files,
# made once in $(TREES) (about 5 GB). BEFORE=<checkout> adds an older revision.
TREES ?= $(abspath build-bench/trees)
bench-startup:
	TREES=$(TREES) BUILD=$(abspath build-bench/startup) bash bench/startup.sh

SOURCES = $(shell find src tests bench fuzz -name '*.cc' -o -name '*.h')

format:
	clang-format -i $(SOURCES)

format-check:
	@clang-format --dry-run -Werror $(SOURCES) && echo "clang-format: every source is formatted"

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE) $(FUZZBUILD)
