# Entry points: `make demo`, `make test`. Everything else is a step of those.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= 2

.PHONY: all setup build build-sanitize demo test unit-test sanitize-test soak bench clean

all: build

setup:
	@./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

build-sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESP_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)

demo: build
	./$(BUILD)/kesp examples/reachability.lp
	./$(BUILD)/kesp -n=1 -filter=col examples/colouring.lp

unit-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

sanitize-test: build-sanitize
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j$(JOBS)

test: unit-test sanitize-test

# The benchmark suite against clingo; bench/README.md holds the latest table.
bench: build
	python3 bench/run.py --kesp $(BUILD)/kesp

# Differential testing against clingo for as long as asked: make soak SOAK_COUNT=10000 SOAK_SEED=7
SOAK_COUNT ?= 10000
SOAK_SEED ?= 1
soak: build
	python3 tests/diff/difftest.py --kesp $(BUILD)/kesp --seed $(SOAK_SEED) --count $(SOAK_COUNT)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
