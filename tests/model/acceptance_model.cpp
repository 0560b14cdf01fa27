#include "tests/model/acceptance_model.h"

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

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
