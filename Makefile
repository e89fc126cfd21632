# The README's commands: `make run` and `make test` do all set-up on a fresh Debian 12 machine.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Page test files run this many at once (half the cores, at least one): each drives its own browser
# and server, and the timing tests among them need a machine that is not saturated.
PAGE_JOBS ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -ge 1 ] || n=1; echo $$n)
# A page test file that has not ended after this many milliseconds fails, so a wait that never ends
# fails its file instead of holding the whole run; the longest file takes under two minutes.
PAGE_TEST_TIMEOUT ?= 600000

.PHONY: deps configure build run test bench fuzz clean

deps:
	@tools/deps.sh

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@tools/run.sh $(BUILD_DIR)

# The page is type-checked (JSDoc types, no emitted code), its imports are checked for circles (they run
# one way) and its pure modules tested without a browser before the page tests. Page tests that load the
# machine with large transfers (*.serial.mjs) run alone, after the others.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	node frontend/node_modules/typescript/bin/tsc -p frontend
	node tools/import-cycles.mjs frontend
	node --test tests/unit/
	@if [ -d tests/page ] && ls tests/page/*.test.mjs >/dev/null 2>&1; then \
	  QUILLMARK_BIN=$(abspath $(BUILD_DIR))/quillmark node --test --test-timeout=$(PAGE_TEST_TIMEOUT) --test-concurrency=$(PAGE_JOBS) tests/page/ && \
	  QUILLMARK_BIN=$(abspath $(BUILD_DIR))/quillmark node --test --test-timeout=$(PAGE_TEST_TIMEOUT) tests/page/*.serial.mjs; \
	fi

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@QUILLMARK_BIN=$(abspath $(BUILD_DIR))/quillmark node bench/page_import.mjs || true
	@QUILLMARK_BIN=$(abspath $(BUILD_DIR))/quillmark node bench/page_strategies.mjs || true

fuzz:
	@tools/deps.sh fuzz
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@echo "fuzzers are in build-fuzz/fuzz/; run one with: build-fuzz/fuzz/<name> -max_total_time=60"

clean:
	rm -rf $(BUILD_DIR) build-fuzz
