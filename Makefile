# The two commands of the project: `make run` boots the module on the workbench, `make
# test` builds everything and runs every check.
# The builds are the presets of CMakePresets.json: build/target (the firmware target,
# built once; the host trees take the emulator image's parts from it), build/host and
# build/asan (which also holds the fuzz harnesses).
JOBS ?= $(shell nproc)
HOST := build/host
ASAN := build/asan
FUZZ := build/fuzz
TARGET := build/target
FUZZ_SECONDS ?= 60

.PHONY: help setup host test test-host test-asan fuzz-build fuzz coverage target \
        target-configure size run docs-samples dist clean
# The host trees bring parts of build/target up to date: one build at a time.
.NOTPARALLEL:

setup:
	@sh tools/setup.sh

help:
	@echo "make run      boot a scenario on the workbench (isr boot) and print the report"
	@echo "              SCENARIO=file.json (default scenarios/normal.json), ARGS=\"--json --trace"
	@echo "              --set FIELD=VALUE --expect PATH\""
	@echo "make test     build everything and run every check: target build (once), host and"
	@echo "              sanitizer builds with their CTest suites (scenario files and QEMU boots"
	@echo "              included, the fuzz harnesses' short runs in the sanitizer build); one"
	@echo "              line per stage, logs in build/logs/, and a last line"
	@echo "              \"all: N passed, M failed\""
	@echo "make host     the host build ($(HOST)): tests, isr, the emulated machine's image"
	@echo "make target   the freestanding target build ($(TARGET)) with its section checks"
	@echo "make size     the shipped files side by side, the module's bytes per folder, its stack"
	@echo "make dist     the integrator's folder in $(DIST): shipped files, PPI header, examples, isr, docs"
	@echo "make docs-samples  rewrite the sample sessions of README.md and docs/ from real output"
	@echo "make fuzz     every fuzz harness for FUZZ_SECONDS (default 60) seconds"
	@echo "make coverage line and branch coverage of each module file by the host suites (gcovr)"
	@echo "make setup    install the Debian packages the project needs (as root)"
	@echo "make clean    remove build/"
	@echo "JOBS=N        parallel build and test jobs (default: every core; JOBS=4 on a shared machine)"

target-configure: setup
	@cmake --preset target >/dev/null

target: target-configure
	cmake --build --preset target -j $(JOBS)

host: target-configure
	cmake --preset host >/dev/null
	cmake --build --preset host -j $(JOBS)

# The test targets print one line per stage and a total, "all: N passed, M failed";
# the output of cmake, the compilers and CTest goes to build/logs/, named on failure.
test-host: setup
	@sh cmake/test_run.sh $(JOBS) host

# Sanitizers catch any read outside a buffer or undefined arithmetic; the long polls
# and the boots of the emulated machine (the same image) already run in the plain build.
# The libFuzzer harnesses are built here too, each run a short fixed number of
# executions from its seeds and regressions.
test-asan: setup
	@sh cmake/test_run.sh $(JOBS) asan

# The libFuzzer harnesses alone, in the sanitizer build's configuration at -O1
# (build/fuzz): a campaign runs two to four times the executions a second of -O0.
fuzz-build: target-configure
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

test: setup
	@sh cmake/test_run.sh $(JOBS) target host asan

# Line and branch coverage of each module file by the host suites (gcovr; build/coverage).
coverage:
	@sh tools/setup.sh coverage
	@sh cmake/coverage.sh $(JOBS)

# Every harness for FUZZ_SECONDS, JOBS at a time: executions, coverage and findings.
fuzz: fuzz-build
	sh tests/fuzz/support/run_fuzz.sh $(FUZZ) $(FUZZ_SECONDS) $(JOBS)

# Size and stack of the module, with the deepest IsRecovery stack measured on QEMU, beside
# the budgets the target build enforces.
budget = $$(sed -n 's/^ISR_$(1)_BUDGET:STRING=//p' $(TARGET)/CMakeCache.txt)
size: host target
	sh firmware/size_report.sh $(TARGET)/firmware $(TARGET)/module \
	  $(HOST)/tools/emu_image/isr_emu_xip.rom $(call budget,FLASH) $(call budget,STACK) \
	  $(call budget,FFS)

# Boots a scenario file on the workbench (scenarios/normal.json unless SCENARIO names
# another); ARGS go to `isr boot` (--json, --trace, --set FIELD=VALUE, --expect PATH).
# The build's own output goes to a log, so the report stands alone.
SCENARIO ?= scenarios/normal.json
run: target-configure
	@cmake --preset host >/dev/null
	@echo "building the workbench (log: $(HOST)/build.log)" >&2
	@cmake --build --preset host -j $(JOBS) --target isr >$(HOST)/build.log 2>&1 || { tail -n 40 $(HOST)/build.log; exit 1; }
	@$(HOST)/tools/isr/isr boot $(SCENARIO) $(ARGS)

# Rewrites every sample session of README.md and docs/ from real output (the test
# docs.samples compares them).
docs-samples: host
	python3 tests/docs/check_samples.py . $(HOST) --target $(TARGET) --update

# The integrator's folder: shipped files, the PPI header, examples, isr and the docs.
DIST := build/dist
dist: host
	sh tools/make_dist.sh . $(HOST) $(DIST)

clean:
	rm -rf build
