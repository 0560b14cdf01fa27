#include "log.h"

#include <string>

#include "runtime/os/os.h"

namespace quorvel::runtime {

void LogError(std::string_view message) {
    std::string line = "[libil2cpp] ERROR: ";
    line += message;
    line += '\n';
    // Nothing more can be done when the log itself cannot be written.
    (void)os::WriteAll(os::StandardStream::Output,
                       {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

}  // namespace quorvel::runtime
