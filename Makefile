# make run  — install what is missing, build, start the program
# make test — install what is missing, build, run every test (also under ASan/UBSan,
#             and the whole program cross-built for Windows, its tests under wine)
BUILD ?= build
RUN_BUILD ?= build-run
ASAN_BUILD ?= build-asan
WIN_BUILD ?= build-windows
JOBS ?= $(shell nproc)

.PHONY: run test setup build build-asan windows-bibliotheken build-windows test-windows fuzz

# One compiler cache outside the checkout for every tree (scripts/setup installs ccache; CMake takes the
# launcher from the environment when it first configures a tree). Paths below the checkout are hashed
# relative to it, so another clone of the project in another folder finds the same objects.
CACHE_ORDNER := $(or $(QUORVA_CACHE),$(if $(XDG_CACHE_HOME),$(XDG_CACHE_HOME)/obs-quorva),$(HOME)/.cache/obs-quorva)
export CMAKE_CXX_COMPILER_LAUNCHER ?= ccache
export CCACHE_DIR ?= $(CACHE_ORDNER)/ccache
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
export CCACHE_MAXSIZE ?= 6G

setup:
	@scripts/setup

# The builds the tests run ask no server but loopback (the maker's server, GitHub's API; GitHub's web
# address stays, as links in the rules are checked against it); the program `make run` starts is built
# apart with the real addresses. QUORVA_WINDOWS_BAU: the tests here also start the Windows program under
# wine, when it has been built.
TEST_SERVER := -DQUORVA_SERVER=http://127.0.0.1:9 -DQUORVA_GITHUB_API=http://127.0.0.1:9
# cpp-httplib from its one header (Debian's source package, cached outside the checkout).
HTTPLIB = -DQUORVA_HTTPLIB_KOPF="$$(scripts/httplib-kopf | tail -n 1)"
build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_SERVER) $(HTTPLIB) \
	  -DQUORVA_WINDOWS_BAU=$(CURDIR)/$(WIN_BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The unit tests under AddressSanitizer and UBSan, and the fuzz programs, come from one clang tree
# (fuzz/laufe configures it): the library is compiled once for both.
build-asan: setup
	FUZZ_BUILD=$(ASAN_BUILD) FUZZ_JOBS=$(JOBS) fuzz/laufe --nur-bauen

run: setup
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF $(HTTPLIB) >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target obs-quorva
	@scripts/starte $(RUN_BUILD)/obs-quorva

# The whole program and its tests cross-built for Windows with mingw-w64 (the
# libraries once, into a cache outside the checkout) and run under wine.
build-windows: setup
	cmake --preset windows-kreuz -DQUORVA_WIN_PREFIX="$$(scripts/windows-bibliotheken | tail -n 1)" \
	  $(TEST_SERVER) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS)

# Building the Windows libraries (with an empty cache) leaves a core idle for minutes at a time, in curl's and
# OpenSSL's configure steps; `make test` builds them beside the Linux tree.
windows-bibliotheken: setup
	@scripts/windows-bibliotheken >/dev/null

test-windows: build-windows
	ctest --test-dir $(WIN_BUILD) -j $(JOBS) --output-on-failure

# The fuzz programs (fuzz/laufe: clang, a build of their own), each run FUZZ_SEKUNDEN seconds:
# in the tests a short run that keeps them building; `make fuzz FUZZ_SEKUNDEN=600` for a real one.
FUZZ_SEKUNDEN ?= 5
fuzz: setup
	FUZZ_BUILD=$(ASAN_BUILD) FUZZ_JOBS=$(JOBS) fuzz/laufe --jobs 3 $(FUZZ_SEKUNDEN)

test:
	$(MAKE) -j2 build windows-bibliotheken
	$(MAKE) build-asan test-windows fuzz
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -L unit -j $(JOBS) --output-on-failure
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
