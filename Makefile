# A thin layer over CMake and CTest. `make run` builds and starts Ferrith;
# `make test` builds and runs every test, then again under the sanitizers.
JOBS      ?= $(shell nproc)
BUILD     := build/release
ASAN      := build/asan
TSAN      := build/tsan
CONFIGURE := cmake -G Ninja -Wno-dev
# Window tests need a display: without one they run under a private Xvfb.
XRUN      := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24")
CTEST     := ctest --output-on-failure --timeout 600 -j $(JOBS)

.PHONY: all deps build run test test-release test-asan test-tsan test-windows bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/ui/ferrith ]; then $(BUILD)/ui/ferrith; \
	else echo "The window is not built yet: the search core and its tests are."; fi

test: test-windows test-release test-asan test-tsan

test-release: build
	cd $(BUILD) && $(XRUN) $(CTEST)

test-asan: deps
	$(CONFIGURE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DFERRITH_SANITIZE=address >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(XRUN) $(CTEST)

test-tsan: deps
	$(CONFIGURE) -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DFERRITH_SANITIZE=thread >/dev/null
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 $(XRUN) $(CTEST) -L concurrency

# The Windows build's own code (the IDispatch automation backend and the code
# above it), compiled with mingw-w64 so that it keeps building on every change.
# Its posix thread model gives std::mutex and std::thread.
WINDOWS_CXX       := x86_64-w64-mingw32-g++-posix
WINDOWS_WINDRES   := x86_64-w64-mingw32-windres
WINDOWS_OUT       := build/windows
WINDOWS_SOURCES   := \
	search/readers/automation/automation.cpp \
	search/readers/automation/utf16.cpp \
	search/readers/automation/instance_record.cpp \
	search/readers/automation/office_run.cpp \
	search/readers/automation/windows.cpp \
	search/readers/doc.cpp \
	search/readers/ppt.cpp \
	ui/platform/platform_windows.cpp
# The program file's icon resource and application manifest: list the .rc files
# here (each names its manifest); windres compiles each.
WINDOWS_RESOURCES := resources/ferrith.rc
# The files the .rc files name, so that a change to one compiles them again.
WINDOWS_RESOURCE_INPUTS := resources/ferrith.ico resources/ferrith.manifest
WINDOWS_OBJECTS   := $(patsubst %.cpp,$(WINDOWS_OUT)/%.o,$(WINDOWS_SOURCES)) \
                     $(patsubst %.rc,$(WINDOWS_OUT)/%.res.o,$(WINDOWS_RESOURCES))

# The backend and what it needs link into a DLL: every system function it calls
# must resolve in the Windows libraries.
WINDOWS_BACKEND   := $(addprefix $(WINDOWS_OUT)/search/readers/automation/,windows.o automation.o utf16.o)

test-windows: $(WINDOWS_OBJECTS) $(WINDOWS_OUT)/automation_link_check.dll

$(WINDOWS_OUT)/automation_link_check.dll: $(WINDOWS_BACKEND)
	$(WINDOWS_CXX) -shared -static -o $@ $^ -lole32 -loleaut32 -luuid

$(WINDOWS_OUT)/%.o: %.cpp | deps
	@mkdir -p $(dir $@)
	$(WINDOWS_CXX) -std=c++20 -Wall -Wextra -Wpedantic -Isearch -Iui -MMD -MP -c $< -o $@

$(WINDOWS_OUT)/%.res.o: %.rc $(WINDOWS_RESOURCE_INPUTS) | deps
	@mkdir -p $(dir $@)
	$(WINDOWS_WINDRES) -I $(dir $<) -O coff -i $< -o $@

-include $(WINDOWS_OBJECTS:.o=.d)

bench: build
	@echo "Benchmarks: see bench/README.md (bench/make-text-corpus, then bench/run-text)"

clean:
	rm -rf build
