// System.Console as the program uses it: one code unit at a time from standard input, and whole
// lines to standard output. The reader and the writer are set up together on first use, with the
// encodings of the console code pages in force at that moment.
#pragma once

#include <cstdint>
#include <utility>

#include "encoding.h"
#include "managed_string.h"

namespace quorvel::corlib {

// The input and output encodings for the console's code pages: each page's own, or the default
// encoding for both when either page has none.
std::pair<Encoding, Encoding> ConsoleEncodings(std::uint32_t input_code_page,
                                               std::uint32_t output_code_page);

namespace Console {

std::int32_t Read();
void WriteLine(const String* text);

}  // namespace Console
}  // namespace quorvel::corlib
