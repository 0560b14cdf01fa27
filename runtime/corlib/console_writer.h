// The console's standard output writer: encodes each line with the output encoding, ends it with
// a carriage return and a line feed, and hands it to the output handle before returning.
#pragma once

#include "console_handles.h"
#include "encoding.h"
#include "managed_string.h"

namespace quorvel::corlib {

class ConsoleWriter {
  public:
    // Whether the preamble is due is settled here: not when the handle is a file already past
    // its start.
    ConsoleWriter(OutputHandle& handle, Encoding encoding);

    // Writes the text (null counts as empty) and the line end. A failed write raises IOException.
    void WriteLine(const String* text);

  private:
    OutputHandle& handle_;
    Encoding encoding_;
    bool preamble_due_;
};

}  // namespace quorvel::corlib
