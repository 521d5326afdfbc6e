# make run: install what is missing, build the two programs, generate the built-in content, run
# the demonstration.
# make test: install what is missing (with the tools the tests check with), build everything, run
# every test.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps test-deps build run test bench clean install deb web web-deps windows windows-deps arm64

all: build

deps:
	@bash scripts/install-deps.sh

test-deps: deps
	@bash scripts/install-deps.sh --test

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

# make run builds only what it runs: the program, retrace-tool and the content made with it (no
# tests, no benchmarks). The build's output goes to a log, shown in full (without make's folder
# lines) only when it fails.
RUN_TARGETS = retrace retrace-tool retrace_content
RUN_LOG = $(BUILD)/make-run.log

# Esc (status 255) is the usual way to stop it: one line with the status instead of make's banner.
run: deps
	@mkdir -p $(BUILD); printf 'building retrace (log in %s)... ' '$(RUN_LOG)'; \
	if { cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo && \
	     cmake --build $(BUILD) -j$(JOBS) --target $(RUN_TARGETS); } >$(RUN_LOG) 2>&1; then echo done; \
	else echo failed; grep -v -E '^g?make\[[0-9]+\]: (Entering|Leaving) directory' $(RUN_LOG); exit 1; fi
	@cd $(BUILD)/data && ../retrace $(ARGS); status=$$?; \
	if [ $$status -eq 255 ]; then echo "retrace ended early (exit status 255)"; \
	elif [ $$status -ne 0 ]; then exit $$status; fi

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# make install [PREFIX=/usr/local] [DESTDIR=]: build for that prefix (the program looks for the
# installed content there) and install into DESTDIR + PREFIX.
PREFIX ?= /usr/local
DESTDIR ?=
install: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)

# make deb: the Debian binary package $(BUILD)/retrace_VERSION_ARCH.deb, built by debhelper from a
# copy of the tree in $(BUILD)/deb (so that nothing is written beside the source folder). The
# tests are left to make test; DEB_BUILD_OPTIONS= runs them in the package build too.
# make deb ARCH=arm64: the package for 64-bit ARM, cross-built as make arm64 builds (the build's
# tools run through qemu-user), with the project's own libxmp linked in; in $(BUILD)/deb-arm64.
DEB_BUILD_OPTIONS ?= nocheck
# Only an ARCH given on the command line counts, not one the environment happens to have.
ARCH := $(if $(filter command line,$(origin ARCH)),$(ARCH))
ifneq ($(filter-out arm64,$(ARCH)),)
$(error ARCH can only be arm64 (or left out for this machine's own))
endif
DEB_DIR = $(BUILD)/deb$(if $(ARCH),-$(ARCH))
deb:
	@bash scripts/install-deps.sh --packaging
	@rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/retrace
ifeq ($(ARCH),arm64)
	@bash scripts/install-deps.sh --arm64
	@bash scripts/arm64/binfmt.sh
	@JOBS=$(JOBS) bash scripts/arm64/build-libxmp.sh $(BUILD)/arm64-deps
endif
	@tar --exclude-vcs --exclude='./build*' -cf - . | tar -xf - -C $(DEB_DIR)/retrace
	cd $(DEB_DIR)/retrace && DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS) parallel=$(JOBS)" \
	  $(if $(ARCH),RETRACE_DEPS_PREFIX=$(abspath $(BUILD)/arm64-deps)) \
	  dpkg-buildpackage -b -us -uc $(if $(filter nocheck,$(DEB_BUILD_OPTIONS)),-Pnocheck) $(if $(ARCH),-a$(ARCH) -d)
	cp $(DEB_DIR)/retrace_*.deb $(BUILD)/

# make bench: optimised build, then every benchmark in the content folder; under Xvfb, so that
# the real-time measurement has a display (SDL's dummy audio driver).
BENCH_BUILD ?= build-bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DRETRACE_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; \
	  (cd $(BENCH_BUILD)/data && SDL_AUDIODRIVER=dummy xvfb-run -a $(CURDIR)/$$b) || exit 1; done

# make web: the page alone in build-web/ (index.html, its scripts, the engine as WebAssembly, the
# music worklet, the built-in content); serve that folder over HTTP to play it, e.g.
# python3 -m http.server -d build-web. The emscripten build lives in $(BUILD)/web-engine; of the
# native tree only retrace-tool is built, for the content. The service worker's cache is named
# after a digest of the page's files, so that a changed page replaces what a visitor has cached.
WEB_BUILD ?= build-web
WEB_ENGINE ?= $(BUILD)/web-engine
web-deps:
	@bash scripts/install-web-deps.sh

web: deps web-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS) --target retrace-tool
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_ENGINE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_ENGINE) -j$(JOBS)
	@rm -rf $(WEB_BUILD) && cp -r $(WEB_ENGINE)/page $(WEB_BUILD)
	@$(BUILD)/retrace-tool assets --force $(WEB_BUILD) >/dev/null
	@bash scripts/web-page-version.sh $(WEB_BUILD)
	@echo "the page is in $(WEB_BUILD)/ ($$(du -sh --apparent-size $(WEB_BUILD) | cut -f1)): python3 -m http.server -d $(WEB_BUILD) 8000"

# make arm64: Linux on 64-bit ARM in build-arm64/, cross-compiled against Debian's arm64 packages
# and a libxmp built here (scripts/arm64/build-libxmp.sh), then every test through qemu-user; the
# programs a test starts run through the kernel's binfmt entry (scripts/arm64/binfmt.sh, as root).
ARM64_BUILD ?= build-arm64
arm64:
	@bash scripts/install-deps.sh --arm64
	@bash scripts/arm64/binfmt.sh
	@JOBS=$(JOBS) bash scripts/arm64/build-libxmp.sh $(ARM64_BUILD)/deps
	@cmake -S . -B $(ARM64_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(ARM64_BUILD) -j$(JOBS)
	cd $(ARM64_BUILD) && ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) build-bench $(BUILD)-deb $(WEB_BUILD) $(ARM64_BUILD)

# make windows: the Windows (x86-64) build in build-windows/, cross-compiled with MinGW-w64, with
# its libraries built from Debian's source packages into build-windows/deps (kept: a rebuild
# skips them), and build-windows/retrace-VERSION-windows-x86_64.zip. The content is made by the
# Windows retrace-tool.exe itself, under Wine (its own prefix in build-windows/wine).
WINDOWS_BUILD ?= build-windows
WINDOWS_ENV = WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine WINEDEBUG=-all
windows-deps:
	@bash scripts/install-deps.sh --windows
	@JOBS=$(JOBS) bash scripts/build-windows-deps.sh $(WINDOWS_BUILD)

windows: windows-deps
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DRETRACE_WINDOWS_DEPS=$(CURDIR)/$(WINDOWS_BUILD)/deps -DCMAKE_BUILD_TYPE=Release \
	  -DRETRACE_BUILD_TESTS=OFF -DRETRACE_BUILD_BENCH=OFF >/dev/null
	@$(WINDOWS_ENV) cmake --build $(WINDOWS_BUILD) -j$(JOBS)
