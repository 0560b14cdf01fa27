# A fuzzing configure: everything is built with the address and undefined-behaviour sanitizers
# and with libFuzzer's coverage, so that the fuzzers see into the libraries they link. Include
# this after project() and before any target is made; fuzz/CMakeLists.txt then adds the fuzzers.
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQUORVEL_FUZZ=ON
include_guard(GLOBAL)

option(QUORVEL_FUZZ "Build the libFuzzer fuzzers (Clang only; instruments the whole build)" OFF)

if(QUORVEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUORVEL_FUZZ needs Clang (libFuzzer); configure with CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    set(QUORVEL_FUZZ_INSTRUMENTED ON)
endif()
