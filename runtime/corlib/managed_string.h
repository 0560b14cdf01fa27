// A managed string as the class library sees it: a run of UTF-16 code units. Strings of the
// program are literals that live in the runtime's metadata, so a String only looks at them.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel::corlib {

struct String {
    const char16_t* chars = nullptr;
    std::int32_t length = 0;  // in UTF-16 code units

    std::u16string_view View() const { return {chars, static_cast<std::size_t>(length)}; }
};

}  // namespace quorvel::corlib
