#include "tests/model/acceptance_model.h"

#include "tests/support/utf8.h"

namespace quorvel::testing::model {
namespace {

constexpr int kEndOfInput = -1;
constexpr int kLastStage = kStages - 1;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string Line(std::u16string_view text) {
    return EncodeUtf8(text) + "\r\n";
}

}  // namespace

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            char32_t high = unit - 0xD800;
            char32_t low = text[i + 1] - 0xDC00;
            AppendUtf8(out, 0x10000 + (high << 10) + low);
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

Outcome ExpectedRun(const Table& table, std::u16string_view input) {
    std::size_t next = 0;
    auto read = [&]() -> int { return next < input.size() ? input[next++] : kEndOfInput; };
    auto opens = [&](int stage, int code) {
        return table.marker_lengths[stage][code] == kOpenLength;
    };

    Outcome outcome;
    outcome.output = Line(table.opening);
    if (!opens(0, 0)) {
        return outcome;
    }
    for (int stage = 1; stage <= kLastStage; ++stage) {
        int code = read();
        if (code == kEndOfInput || code >= kCodes || !opens(stage, code)) {
            return outcome;
        }
    }
    int final_code = read();
    if (final_code == kEndOfInput || final_code >= kCodes) {
        return outcome;
    }
    outcome.output += Line(table.verdict);
    return outcome;
}

}  // namespace quorvel::testing::model
