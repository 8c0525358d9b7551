# quiltpad — `make run [FILE=notes.md]` and `make test` do every set-up step on a
# fresh Debian 12 machine (apt through sudo when not root, npm ci).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
AUTO_BUILD ?= build-automation
CMAKE_FLAGS ?=

# Debian packages the build, the tests and the program need.
APT_PACKAGES := build-essential cmake pkg-config clang clang-format clang-tidy libclang-rt-14-dev \
  libgtk-3-dev libwebkit2gtk-4.1-dev libwebkit2gtk-4.1-0 webkit2gtk-driver libbrotli-dev \
  nlohmann-json3-dev libgtest-dev libgmock-dev pandoc librsvg2-common \
  xvfb xauth dbus dbus-x11 xdotool xclip openbox python3-gi gir1.2-gtk-3.0 x11-utils wmctrl python3 poppler-utils \
  desktop-file-utils appstream hunspell-en-us hunspell-ru nodejs npm

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps apt-deps npm-deps build build-automation run test test-host test-page test-e2e lint \
  format install uninstall bench fuzz fuzz-build fuzz-short clean

all: build

apt-deps:
	@pkgs="$(APT_PACKAGES)"; command -v npm >/dev/null && pkgs="$(filter-out nodejs npm,$(APT_PACKAGES))"; \
	missing=$$(for p in $$pkgs; do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

page/node_modules/.package-lock.json: page/package-lock.json
	cd page && npm ci --no-audit --no-fund
	@touch $@

npm-deps: page/node_modules/.package-lock.json

deps: apt-deps npm-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-automation: deps
	cmake -S . -B $(AUTO_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILTPAD_AUTOMATION=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(AUTO_BUILD) -j $(JOBS) --target quiltpad

run: build
	./$(BUILD)/quiltpad $(FILE)

test-host: build
	tests/run-with-session ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-page: npm-deps
	cd page && npx vitest run --maxWorkers=$(JOBS)

test-e2e: build-automation
	QUILTPAD_BINARY=$(CURDIR)/$(AUTO_BUILD)/quiltpad tests/run-with-session bash -c 'cd page && npx vitest run --config vitest.e2e.config.ts'

test: deps
	$(MAKE) lint
	$(MAKE) test-host
	$(MAKE) fuzz-short
	$(MAKE) test-page
	$(MAKE) test-e2e

lint: build
	JOBS=$(JOBS) tests/lint

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
	cd page && npx prettier --write . ../tests/page ../tests/e2e ../tests/lint_rules

PREFIX ?= /usr/local

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@if [ -f $(BUILD)/install_manifest.txt ]; then \
	  while IFS= read -r f || [ -n "$$f" ]; do rm -f "$(DESTDIR)$${f#$(DESTDIR)}"; done < $(BUILD)/install_manifest.txt; \
	  echo "Removed the installed files"; fi

bench: build build-automation
	bench/run

fuzz-build: deps
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILTPAD_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	tests/fuzz/run-all 300

fuzz-short: fuzz-build
	tests/fuzz/run-all 10

clean:
	rm -rf $(BUILD) $(AUTO_BUILD) build-fuzz page/dist
