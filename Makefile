# Velinor: `make run` builds and starts the program, `make test` runs the whole suite,
# `make fuzz` runs every fuzz target in turn.
BUILD ?= build
ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench fuzz clean

deps:
	@bash scripts/deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/velinor $(ARGS)

test: build
	bash scripts/verifier_windows.sh
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 1

bench: build
	bash bench/run.sh $(BUILD)

# Every fuzz target under libFuzzer (clang), one after the other, each for RUNS inputs
# or DUREE seconds at most; CIBLES="protection_office …" runs only those. Not part of `make test`.
RUNS ?= 1000000
DUREE ?= 900
CIBLES ?=
fuzz: deps
	DUREE=$(DUREE) bash fuzz/lancer.sh $(RUNS) $(CIBLES)

clean:
	rm -rf $(BUILD)
