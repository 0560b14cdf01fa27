// How the fuzz targets check a property: a failure is reported on standard error and ends the
// process at once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel::fuzz {

[[noreturn]] inline void Fail(const char* target, const std::string& what) {
    std::fprintf(stderr, "%s: property failed: %s\n", target, what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace quorvel::fuzz
