// The runtime's log: one line on standard output, "[libil2cpp] " and the message.
#pragma once

#include <string_view>

namespace quorvel::runtime {

void LogError(std::string_view message);

}  // namespace quorvel::runtime
