# Thin wrapper over CMake. `make run` and `make test` set the machine up first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
RELEASE := build/release
ASAN := build/asan

.PHONY: all bootstrap release asan tsan run test bench check32 clean exe install

# `make EXE=path [CXX=compiler] [TUNE=1]`, as testing frameworks build engines: the
# engine alone, with no setting up of the machine and no tests, copied to path.
ifdef EXE
all: exe
else
all: release
endif

# TUNE=1: a tuning build, whose modern-search parameters are UCI options.
TUNE ?= 0
EXE_BUILD := build/exe-$(subst /,_,$(CXX))$(if $(filter 1,$(TUNE)),-tune)

exe:
	@cmake -S . -B $(EXE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) -DTORVIK_TESTS=OFF \
		-DTORVIK_TUNE=$(if $(filter 1,$(TUNE)),ON,OFF) >/dev/null
	@cmake --build $(EXE_BUILD) -j $(JOBS) --target torvik -- --no-print-directory
	@cp $(EXE_BUILD)/torvik $(EXE)

bootstrap:
	@scripts/bootstrap

release: bootstrap
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) -- --no-print-directory

asan: bootstrap
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVIK_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) -- --no-print-directory

# The search threads under ThreadSanitizer: its build, then the protocol
# cases and UCI lines checks on four threads (tests/check_tsan.sh).
tsan: bootstrap
	@JOBS=$(JOBS) tests/check_tsan.sh

# The release engine alone as $(DESTDIR)$(PREFIX)/bin/torvik: built in a tree
# of its own with no tests and no bench tools, with no setting up of the
# machine; what the build needs and lacks is named first.
INSTALL_BUILD ?= build/install
install:
	@scripts/check_build_tools "$(CXX)"
	@cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=$(CXX) -DTORVIK_TESTS=OFF >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS) --target torvik -- --no-print-directory
	@DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)"

run: release
	@$(RELEASE)/torvik

test: release asan
	@echo "== optimized build =="
	@ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	@echo "== AddressSanitizer + UndefinedBehaviorSanitizer build =="
	@ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)
	@echo "== ThreadSanitizer build, four search threads =="
	@JOBS=$(JOBS) tests/check_tsan.sh

bench: release
	@bench/run $(RELEASE)

check32: bootstrap
	@tests/check_32bit.sh

clean:
	rm -rf build
