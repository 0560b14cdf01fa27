/*
 * Computes the output that a started program should give. The opening line is always written. The
 * entry gate is then checked at code 0 without reading anything, one code unit is read for each of
 * stages 01 to 34, and each must be in range and open its gate. A final unit need only be in range
 * before the verdict line is added. Lines are UTF-8 with CRLF, and exit_code stays 0.
 */
#include "tests/model/acceptance_model.h"

#include "tests/support/unicode.h"

namespace quorvel::testing::model {
namespace {

// -1 lies outside every char16_t value, so it cannot be confused with input.
constexpr int kEndOfInput = -1;
constexpr int kLastStage = kStages - 1;

std::string Line(std::u16string_view text) {
    return EncodeUtf8(text) + "\r\n";
}

}  // namespace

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
    // This 35th read is not checked against any gate; for example, '\r' after the answer is enough
    // for the verdict.
    int final_code = read();
    if (final_code == kEndOfInput || final_code >= kCodes) {
        return outcome;
    }
    outcome.output += Line(table.verdict);
    return outcome;
}

}  // namespace quorvel::testing::model
