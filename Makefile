# A thin front for the CMake presets. Each command first installs the packages it lacks.

SCRIPT ?=
FUZZ_SECONDS ?= 30
# Names such as `xml midi`; empty runs every fuzz target. FUZZ_JOBS caps how many run at once.
FUZZ_TARGETS ?=
CTEST = ctest --output-on-failure --no-tests=error --parallel $(shell nproc) --test-dir

# $(call build,preset[,cache settings])
build = cmake --preset $(1) $(2) --log-level=WARNING >/dev/null && cmake --build build/$(1)

.PHONY: all run test sanitize lint format bench fuzz clean

all:
	@tools/setup.sh build
	$(call build,release,-DPIMORA_TESTS=OFF)

run: all
	@tools/run.sh $(SCRIPT)

test:
	@tools/setup.sh build test
	$(call build,release)
	$(CTEST) build/release

sanitize:
	@tools/setup.sh build test clang
	$(call build,asan)
	$(CTEST) build/asan
	$(call build,tsan)
	$(CTEST) build/tsan --label-regex '^threads$$'

lint:
	@tools/setup.sh build test clang lint
	tools/check_layers.py
	tools/format.sh --check
	cmake --preset asan --log-level=WARNING >/dev/null
	tools/tidy.sh build/asan

format:
	@tools/setup.sh lint
	tools/format.sh --all

bench:
	@tools/setup.sh build test bench
	$(call build,bench)
	@tools/bench.sh build/bench

fuzz:
	@tools/setup.sh build clang
	$(call build,fuzz)$(if $(FUZZ_TARGETS), --target $(patsubst %,%_fuzzer,$(FUZZ_TARGETS:_fuzzer=)))
	@tools/fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build
