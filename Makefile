# A thin wrapper over the CMake presets.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all release debug asan test asan-test demo fuzz bench format clean package

all: release

# BRENTHUSK_TESTS is the switch between the two programs alone (demo) and everything.
release:
	cmake --preset release -DBRENTHUSK_TESTS=ON
	cmake --build --preset release -j $(JOBS)

debug:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

test: release
	ctest --preset release -j $(JOBS)

asan-test: asan
	ctest --preset asan -j $(JOBS)

# The .deb and the .tar.gz, left in build/release.
package: release
	cmake --build --preset release --target package

demo:
	cmake --preset release -DBRENTHUSK_TESTS=OFF
	cmake --build --preset release -j $(JOBS)
	bash examples/run-demo.sh build/release

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Figures, not a test: never fails on timing; CI builds it but never runs it. About 40 s after
# the build.
bench:
	cmake --preset release -DBRENTHUSK_BENCH=ON
	cmake --build --preset release -j $(JOBS) --target brenthusk-bench
	build/release/brenthusk-bench

format:
	find src tests fuzz bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build demo-run
