# Entry points: `make demo`, `make test`. Everything else is a step of those.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= 2

.PHONY: all setup build build-sanitize demo test unit-test sanitize-test clean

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

unit-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

sanitize-test: build-sanitize
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j$(JOBS)

test: unit-test sanitize-test

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
