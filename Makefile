# make run: install what is missing, build, generate the built-in content, run the demonstration.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps build run test bench clean web web-deps

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	cd $(BUILD)/data && ../retrace $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# make bench: optimised build, then every benchmark in the content folder; under Xvfb, so that
# the real-time measurement has a display (SDL's dummy audio driver).
BENCH_BUILD ?= build-bench
bench: deps
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DRETRACE_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; \
	  (cd $(BENCH_BUILD)/data && SDL_AUDIODRIVER=dummy xvfb-run -a $(CURDIR)/$$b) || exit 1; done

# make web: the page in build-web/ (index.html, the engine as WebAssembly, the built-in content);
# serve that folder over HTTP to play it, e.g. python3 -m http.server -d build-web.
WEB_BUILD ?= build-web
web-deps:
	@bash scripts/install-web-deps.sh

web: build web-deps
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j$(JOBS)
	@$(BUILD)/retrace-tool assets $(WEB_BUILD) >/dev/null

clean:
	rm -rf $(BUILD) build-bench $(WEB_BUILD)
