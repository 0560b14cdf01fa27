/*
 * Builds each line as one byte string (the preamble if still due, the encoded text, then an
 * encoded CR LF) and hands it to the handle in a single write.
 */
#include "console_writer.h"

#include <string>

#include "exception.h"

namespace quorvel::corlib {

ConsoleWriter::ConsoleWriter(OutputHandle& handle, Encoding encoding)
    : handle_(handle),
      encoding_(encoding),
      preamble_due_(!encoding.Preamble().empty() && !handle.IsFilePastStart()) {}

void ConsoleWriter::WriteLine(const String* text) {
    std::string bytes;
    if (preamble_due_) {
        std::span<const std::uint8_t> preamble = encoding_.Preamble();
        bytes.assign(preamble.begin(), preamble.end());
        // Cleared before the write, so the preamble is tried at most once, even when that write
        // fails and throws.
        preamble_due_ = false;
    }
    if (text != nullptr) {
        Encode(encoding_.kind, text->View(), bytes);
    }
    Encode(encoding_.kind, u"\r\n", bytes);
    os::WriteResult result =
        handle_.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!result.ok) {
        throw IOException("Write to standard output failed: " + result.error);
    }
}

}  // namespace quorvel::corlib
