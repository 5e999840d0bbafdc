# Quick start:
#   make run    build, then start dovralin on a copy of the bundled sample drive
#   make test   build and run every test (plain build, then under ASan+UBSan)
#
# Other targets: build, sanitize, bench, fuzz (short runs), fuzz-long, install, clean.

BUILD     ?= build
SANITIZE  ?= build-sanitize
FUZZBUILD ?= build-fuzz
DRIVE     ?= work-drive
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all build run test test-plain test-sanitize sanitize bench fuzz fuzz-long install clean

all: build

build:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)

# The sample drive is copied once into $(DRIVE), so the bundled files stay clean.
run: build
	@if [ ! -d $(DRIVE) ]; then cp -R examples/drive $(DRIVE); echo "copied the sample drive to $(DRIVE)/"; fi
	cd $(DRIVE) && ../$(BUILD)/dovralin

sanitize:
	cmake -S . -B $(SANITIZE) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DDOVRALIN_SANITIZE=ON -DDOVRALIN_BENCH=OFF
	cmake --build $(SANITIZE) -j $(JOBS)

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b; done
	@for s in bench/*.sh; do echo "== $$s"; bash $$s $(BUILD); done

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE) $(FUZZBUILD)
