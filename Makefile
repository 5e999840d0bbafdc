# Quick start:
#   make run    build the program, then start dovralin on a copy of the bundled sample drive
#   make test   build and run every test (plain build, under ASan+UBSan, the threaded tests
#               under ThreadSanitizer, then short fuzz runs)
#
# Both first check the Debian packages they need (tools/packages.txt, through
# tools/deps.sh): as root the missing ones are installed, otherwise the
# apt-get line that installs them is printed.
#
# Other targets: deps (the packages for everything), build (the program
# alone), test-quick (the unit tests), test-plain, sanitize, tsan, test-tsan, bench,
# bench-million, bench-startup, bench-outside, fuzz (short runs), fuzz-long, format,
# format-check, install, uninstall, deb (the Debian package), deb-check, clean.
#
# Build folders. $(BUILD) holds the program, and its tests and benchmarks
# once a target that needs them has run: `make run`, `make build` and
# `make install` build only the program in it, `make test`, `make test-quick`
# and `make bench` add the rest, and switching between them rebuilds nothing
# that is up to date. $(SANITIZE), $(TSAN) and $(FUZZBUILD) are the sanitizer,
# ThreadSanitizer and fuzz builds of `make test`. A folder keeps the generator and the options it was
# made with (Ninja when there is one, make otherwise); WERROR=ON or OFF and
# CMAKE_ARGS change the options of every folder they are given for.
#
# Variables: BUILD, SANITIZE, TSAN, FUZZBUILD and DRIVE may be relative or absolute;
# JOBS (parallel jobs of the builds, tests and scripts), PREFIX and DESTDIR
# (install, uninstall), WERROR, CMAKE_ARGS (more configure arguments).

BUILD     ?= build
SANITIZE  ?= build-sanitize
TSAN      ?= build-tsan
FUZZBUILD ?= build-fuzz
DEBBUILD  ?= build-deb
DRIVE     ?= work-drive
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
WERROR    ?=
CMAKE_ARGS ?=
# Looked up when a folder is configured, after the dependency step (which
# may have just installed ninja).
GENERATOR = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# ctest with its result lines in 100 columns.
CTEST = bash "$(CURDIR)/tools/ctest.sh" --output-on-failure -j $(JOBS)

export JOBS WERROR

.NOTPARALLEL:
.PHONY: all deps deps-run build build-all run test test-plain test-quick test-sanitize sanitize \
  test-tsan tsan bench bench-million bench-startup bench-outside fuzz fuzz-long format \
  format-check install uninstall deb deb-check clean

all: build

# $(call configure,DIR,BUILD_TYPE,NEW_OPTIONS,OPTIONS): configures DIR. A
# folder without its generator's file (build.ninja or Makefile: new, or left
# half-made by a configure that failed) is configured whole: a new one gets
# the generator, the build type and NEW_OPTIONS, one with a cache keeps what
# the cache holds. OPTIONS, WERROR and CMAKE_ARGS are passed every time. A
# folder with its build files and nothing to pass is left to `cmake --build`,
# which configures it again when needed.
WERROR_ARG = $(if $(WERROR),-DDOVRALIN_WERROR=$(WERROR))
CONFIGURE_FAILED = { echo "the configure of $(1) failed: once the cause above is mended, make configures it again (make clean mends a half-made folder if it ever cannot)" >&2; exit 1; }
define configure
@if [ ! -f "$(1)/build.ninja" ] && [ ! -f "$(1)/Makefile" ]; then \
  if [ -f "$(1)/CMakeCache.txt" ]; then new=""; else new="$(GENERATOR) -DCMAKE_BUILD_TYPE=$(2) $(3)"; fi; \
  echo cmake -S . -B "$(1)" $$new $(4) $(WERROR_ARG) $(CMAKE_ARGS); \
  cmake -S . -B "$(1)" $$new $(4) $(WERROR_ARG) $(CMAKE_ARGS) || $(CONFIGURE_FAILED); \
elif [ -n "$(strip $(4) $(WERROR_ARG) $(CMAKE_ARGS))" ]; then \
  echo cmake -S . -B "$(1)" $(4) $(WERROR_ARG) $(CMAKE_ARGS); \
  cmake -S . -B "$(1)" $(4) $(WERROR_ARG) $(CMAKE_ARGS) || $(CONFIGURE_FAILED); \
fi
endef

deps:
	@bash tools/deps.sh test

deps-run:
	@bash tools/deps.sh run

# The program alone, whatever else the folder holds.
build: deps-run
	$(call configure,$(BUILD),RelWithDebInfo,-DDOVRALIN_TESTS=OFF -DDOVRALIN_BENCH=OFF)
	cmake --build "$(BUILD)" -j $(JOBS) --target dovralin

# The program, its tests and its benchmarks.
build-all: deps
	$(call configure,$(BUILD),RelWithDebInfo,,-DDOVRALIN_TESTS=ON -DDOVRALIN_BENCH=ON)
	cmake --build "$(BUILD)" -j $(JOBS)

# The sample drive is copied once into $(DRIVE), so the bundled files stay clean.
run: build
	@if [ ! -d "$(DRIVE)" ]; then cp -R examples/drive "$(DRIVE)"; echo "copied the sample drive to $(DRIVE)/"; fi
	cd "$(DRIVE)" && "$(abspath $(BUILD))/dovralin"

sanitize: deps
	$(call configure,$(SANITIZE),Debug,,-DDOVRALIN_SANITIZE=ON -DDOVRALIN_TESTS=ON -DDOVRALIN_BENCH=OFF)
	cmake --build "$(SANITIZE)" -j $(JOBS)

test-plain: build-all
	cd "$(BUILD)" && $(CTEST)

# The unit tests alone (no end-to-end and no slow tests): a few seconds.
test-quick: build-all
	cd "$(BUILD)" && $(CTEST) -L unit

test-sanitize: sanitize
	cd "$(SANITIZE)" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CTEST)

# The tests that run threads (label threads: the unit tests of the walk,
# the terminal and the keyboard, and the end-to-end runs of the program),
# built with ThreadSanitizer; any report fails the test.
tsan: deps
	$(call configure,$(TSAN),Debug,,-DDOVRALIN_TSAN=ON -DDOVRALIN_TESTS=ON -DDOVRALIN_BENCH=OFF)
	cmake --build "$(TSAN)" -j $(JOBS) --target dovralin dovralin_tests dovralin_e2e

test-tsan: tsan
	cd "$(TSAN)" && TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1 \
	  $(CTEST) -L threads

test: test-plain test-sanitize test-tsan
	bash fuzz/run.sh "$(FUZZBUILD)" 8

fuzz: deps
	bash fuzz/run.sh "$(FUZZBUILD)" 8

fuzz-long: deps
	bash fuzz/run.sh "$(FUZZBUILD)" 600

bench: build-all
	"$(BUILD)/bench/service_traps_bench"
	"$(BUILD)/bench/index_phases_bench"
	"$(BUILD)/bench/browser_keys_bench"
	"$(BUILD)/bench/where_bench"
	"$(BUILD)/bench/short_names_bench"
	bash bench/listing_vs_ls.sh "$(abspath $(BUILD))"
	BUILD="$(abspath $(BUILD))" bash bench/index_build.sh
	bash bench/terminal_output.sh "$(BUILD)"

# A users tree of a million files: needs a few minutes and about 1 GB of disk.
bench-million: build-all
	BUILD="$(abspath $(BUILD))" bash bench/million_files.sh

# Start-up next to ls -lR, find, ncdu and gdu on trees of 100k and 1M files,
# made once in $(TREES) (about 5 GB). BEFORE=<start-up driver of another
# build> adds an older revision.
TREES ?= $(abspath build-bench/trees)
bench-startup: deps
	TREES=$(TREES) BUILD=$(abspath build-bench/startup) bash bench/startup.sh

# --export, --check and --compact beside the start-up, on the same trees.
bench-outside: build
	TREES=$(TREES) BUILD=$(abspath build-bench/startup) BIN=$(abspath $(BUILD))/dovralin bash bench/outside_browser.sh

SOURCES = $(shell find src tests bench fuzz -name '*.cc' -o -name '*.h')
CLANG_FORMAT_CHECK = @command -v clang-format >/dev/null || { echo "clang-format is missing: make deps installs it (Debian package clang-format)" >&2; exit 1; }

format:
	$(CLANG_FORMAT_CHECK)
	clang-format -i $(SOURCES)

format-check:
	$(CLANG_FORMAT_CHECK)
	@clang-format --dry-run -Werror $(SOURCES) && echo "clang-format: every source is formatted"

# The program and the manual page, the program stripped (CMake's
# install-and-strip); the tests are not built for it.
install: build
	DESTDIR="$(DESTDIR)" cmake --install "$(BUILD)" --strip --prefix "$(PREFIX)"

# Removes what the last `make install` from $(BUILD) put there (the files
# listed in $(BUILD)/install_manifest.txt); give it the same DESTDIR.
uninstall:
	@if [ ! -f "$(BUILD)/install_manifest.txt" ]; then \
	  echo "nothing to uninstall: $(BUILD)/install_manifest.txt, written by make install, is missing" >&2; exit 1; fi
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  file="$(DESTDIR)$$file"; \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f "$$file" && echo "removed $$file"; fi; \
	done < "$(BUILD)/install_manifest.txt"
	@rm -f "$(BUILD)/install_manifest.txt"

# The Debian package dovralin_<version>_<arch>.deb, built in $(DEBBUILD) and
# checked with lintian.
deb:
	@bash tools/deps.sh deb
	bash tools/make_deb.sh "$(DEBBUILD)"

# Builds the package, installs it with apt-get, runs the installed program
# and finds its manual page, then removes it again (root; .ci/run does it).
deb-check: deb
	bash tools/deb_check.sh

clean:
	rm -rf "$(BUILD)" "$(SANITIZE)" "$(TSAN)" "$(FUZZBUILD)" "$(DEBBUILD)"
