/*
 * Holds the one reader and writer pair that Read and WriteLine share, built on first use of either
 * with the encodings of the console code pages at that moment. The choice is all or nothing: if
 * either page is unknown, both directions fall back to the default encoding.
 */
#include "console.h"

#include "console_reader.h"
#include "console_writer.h"
#include "runtime/os/os.h"

namespace quorvel::corlib {
namespace {

struct ConsoleStreams {
    // Declared before reader and writer so they are constructed first, since the reader and writer
    // keep references to them.
    StandardInputHandle input_handle;
    StandardOutputHandle output_handle;
    ConsoleReader reader;
    ConsoleWriter writer;

    explicit ConsoleStreams(std::pair<Encoding, Encoding> encodings)
        : reader(input_handle, encodings.first), writer(output_handle, encodings.second) {}
};

ConsoleStreams& Streams() {
    static ConsoleStreams streams{
        ConsoleEncodings(os::ConsoleInputCodePage(), os::ConsoleOutputCodePage())};
    return streams;
}

}  // namespace

std::pair<Encoding, Encoding> ConsoleEncodings(std::uint32_t input_code_page,
                                               std::uint32_t output_code_page) {
    std::optional<Encoding> input = EncodingForCodePage(input_code_page);
    std::optional<Encoding> output = EncodingForCodePage(output_code_page);
    if (!input || !output) {
        return {DefaultEncoding(), DefaultEncoding()};
    }
    return {*input, *output};
}

namespace Console {

std::int32_t Read() {
    return Streams().reader.Read();
}

void WriteLine(const String* text) {
    Streams().writer.WriteLine(text);
}

}  // namespace Console
}  // namespace quorvel::corlib
