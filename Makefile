# Wattwacht: `make run` builds and starts the program, `make test` builds and
# runs every test. Both first install the Debian packages that are missing:
# `make run` only what running needs, `make test` the rest as well.
# `make install PREFIX=...` installs it, `make package` makes a Debian package.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

# What building and running the program need, as Debian packages (make run).
RUN_PACKAGES := cmake ninja-build g++ make pkg-config \
            qt6-base-dev qt6-base-dev-tools libgl-dev \
            libqt6sql6-sqlite qt6-charts-dev qt6-websockets-dev \
            libavahi-client-dev qtkeychain-qt6-dev libmosquitto-dev librsvg2-bin \
            fonts-noto-core fonts-dejavu-core fontconfig qt6-gtk-platformtheme iproute2 \
            qt6-translations-l10n
# What only the tests, the package's checks and the tools need besides (make
# test): a private network and the mDNS daemon, a keyring and a session bus of
# their own, the MQTT broker, Prometheus, the validators and lintian, a display
# server for the screenshots, valgrind for counting a poll's instructions.
TEST_PACKAGES := util-linux avahi-daemon avahi-utils dbus gnome-keyring openssl \
            mosquitto mosquitto-clients prometheus \
            desktop-file-utils appstream lintian dpkg-dev \
            xvfb xdotool imagemagick python3-jinja2 groff-base valgrind

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Rebuilds are much quicker through ccache where it is installed.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

PREFIX ?= /usr/local

# Warnings are errors in `make test`, `make asan` and CI, not in `make run`
# (a newer compiler's new warning must not stop a user's build). Elsewhere the
# build folder keeps what it was last configured with.
WERROR ?=
run: WERROR := OFF
test: WERROR := ON

.PHONY: all deps deps-run configure build run test asan fuzz format demo clean bench soak install package \
        bench-history bench-headless history-kill bench-mqtt

all: build

# `make deps-run` installs what running needs, `make deps` everything.
deps-run: WANTED := $(RUN_PACKAGES)
deps: WANTED := $(RUN_PACKAGES) $(TEST_PACKAGES)
deps deps-run:
	@missing=""; \
	for p in $(WANTED); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

configure: deps-run
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(LAUNCHER) \
	  $(if $(WERROR),-DWW_WERROR=$(WERROR)) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/src/wattwacht $(ARGS)

# The tests run in a private network namespace wherever that is allowed, so
# nothing they do can leave the machine.
test: deps build
	tools/isolated ctest --test-dir $(BUILD) --output-on-failure -j2 $(CTEST_ARGS)

# The program, its menu entry, icons and description under PREFIX (DESTDIR
# is honoured as well).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package in $(BUILD)/package; its dependencies come from the shared
# libraries the program links.
package: deps build
	cd $(BUILD) && cpack -G DEB

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DWW_SANITIZE=ON

# The libFuzzer targets, built with clang: FUZZ_SECONDS per target (20 when
# not given; FUZZ_SECONDS=3600 is the hour-long run).
fuzz:
	tools/fuzz/run $(FUZZ_SECONDS)

demo: build
	tools/demo $(BUILD)

# Whole-program benchmarks on an optimised build: start to first reading, LAN
# scan, processor time per poll beside a Node client, resident size over 10
# minutes; a table of figures at the end (tools/bench/program/README.md).
BENCH_BUILD ?= build-release
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wattwacht wwsim ww_first_reading ww_scan_bench ww_discovery_bench ww_push_bench
	tools/bench/program/run-all $(BENCH_BUILD)

# The soak at full length under AddressSanitizer: 10,000 polls at 50 ms
# against a device with random faults (the test suite runs a short one).
SOAK_POLLS ?= 10000
soak: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWW_SANITIZE=ON >/dev/null
	@cmake --build build-asan -j$(JOBS) --target test_soak
	tools/bench/program/soak build-asan $(SOAK_POLLS)

# The history's benchmark: a generated year, view times, recording overhead.
bench-history: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wattwacht wwsim ww_history_bench
	tools/bench/history/run $(BENCH_BUILD)

# The headless recorder with three devices polled every second: processor
# share of one core and resident size over HEADLESS_SECONDS (600 when not given).
HEADLESS_SECONDS ?= 600
bench-headless: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wattwacht wwsim ww_push_bench
	tools/bench/program/headless $(BENCH_BUILD) $(HEADLESS_SECONDS)

# Processor time per poll with MQTT publishing and without (target: +10 % at most).
bench-mqtt: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wattwacht wwsim
	tools/bench/program/mqtt-cpu $(BENCH_BUILD)

# The history killed 1,000 times while recording (the test suite kills it 100 times).
history-kill: build
	WW_HISTORY_KILLS=1000 QT_QPA_PLATFORM=offscreen $(BUILD)/tests/robustness/test_history_kill

format:
	@find src tests tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) build-asan

# ---- Windows ----------------------------------------------------------------
# `make windows` cross-builds the program and the simulator with MinGW-w64 and
# makes the installer Wattwacht-<version>-setup.exe; `make test-windows` runs
# the tests under Wine. The Qt prefix for Windows is not part of the tree:
# WW_MINGW_PREFIX names one, or it is unpacked once from WW_MINGW_TARBALL
# (beside the clone, ../shared/toolchains) to a folder outside the tree.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine64 nsis qt6-translations-l10n \
                    imagemagick librsvg2-bin python3 cmake ninja-build qt6-base-dev-tools xvfb

WINDOWS_BUILD    ?= build-windows
# The Windows build's type: optimised without debug information, which
# the installer would strip anyway; the tests under Wine run against it.
WINDOWS_BUILD_TYPE ?= Release
WW_MINGW_TARBALL ?= ../shared/toolchains/qt6-mingw-x86_64.tar.xz
WW_MINGW_PREFIX  ?= $(HOME)/.cache/wattwacht/ww-mingw
WW_VERSION       := $(shell grep -o 'Wattwacht VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
WINDOWS_SETUP    := $(WINDOWS_BUILD)/Wattwacht-$(WW_VERSION)-setup.exe

.PHONY: deps-windows mingw-prefix configure-windows windows test-windows

deps-windows:
	@$(MAKE) --no-print-directory deps-run RUN_PACKAGES="$(WINDOWS_PACKAGES)"

mingw-prefix:
	@if [ ! -e "$(WW_MINGW_PREFIX)/lib/cmake/Qt6/Qt6Config.cmake" ]; then \
	  [ "$$(basename "$(WW_MINGW_PREFIX)")" = ww-mingw ] || \
	    { echo "WW_MINGW_PREFIX=$(WW_MINGW_PREFIX) holds no Qt for Windows"; exit 1; }; \
	  echo "Unpacking $(WW_MINGW_TARBALL) to $(dir $(WW_MINGW_PREFIX))"; \
	  mkdir -p "$(dir $(WW_MINGW_PREFIX))" && tar -C "$(dir $(WW_MINGW_PREFIX))" -xJf "$(WW_MINGW_TARBALL)"; \
	fi

configure-windows: deps-windows mingw-prefix
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(WINDOWS_BUILD_TYPE) $(LAUNCHER) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/packaging/windows/mingw-w64.cmake \
	  -DWW_MINGW_PREFIX=$(WW_MINGW_PREFIX) -DWW_WERROR=ON $(CMAKE_ARGS) >/dev/null

windows: configure-windows
	@cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target wattwacht wwsim
	packaging/windows/make-installer $(WINDOWS_BUILD) $(WW_MINGW_PREFIX) $(WW_VERSION) $(WINDOWS_SETUP)

# The tests under Wine, offscreen, in a private network namespace with one
# fresh Wine prefix for the whole run (tools/wine-tests).
test-windows: configure-windows
	@cmake --build $(WINDOWS_BUILD) -j$(JOBS)
	tools/isolated tools/wine-tests $(WINDOWS_BUILD) $(WW_MINGW_PREFIX) $(CTEST_ARGS)
