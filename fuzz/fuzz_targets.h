// The fuzz targets: each takes any bytes, runs one part of the program on them and checks what it
// must always hold. A broken property ends the process with std::abort() after a line on
// standard error that names the target and the property, so that libFuzzer (and the replay
// tests) see it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::fuzz {

// The metadata loader on the bytes as a whole file; a file it takes is then bound to the
// program's code and every bound string literal is read to its last unit. Returns whether the
// loader took the file.
bool FuzzMetadataLoader(const std::uint8_t* data, std::size_t size);

// The stage-table parser on the bytes as text; a table it takes is written as metadata, which
// must load and give back the table's literals, the same for the same text. Returns whether the
// parser took the text.
bool FuzzStageTable(const std::uint8_t* data, std::size_t size);

// The console reader: the first byte picks the encoding, the second how the input is cut into
// reads, the rest is the input. The code units must not depend on the cuts.
void FuzzConsoleReader(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::fuzz
