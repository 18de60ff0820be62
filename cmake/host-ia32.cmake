# Host workbench and sanitizer builds: clang for IA-32 Linux, with libFuzzer and the i386
# sanitizer runtimes of libclang-rt-14-dev. -m32 is part of the compiler itself, so it
# survives any CXXFLAGS a user passes. clang, not g++: it compiles the tests and tools in
# about half the time (GoogleTest and nlohmann-json templates), and builds the libFuzzer
# harnesses in the sanitizer tree; gcc makes every shipped binary (target-ia32.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER clang -m32)
set(CMAKE_CXX_COMPILER clang++ -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu)
