// Stage tables for the end-to-end tests: a known opening and verdict line and a 34-character
// answer, with whatever lines a test adds.
#pragma once

#include <string>

#include "tests/support/deployment.h"

namespace quorvel::testing {

inline const std::string kOpening = "Opening line";
inline const std::string kVerdict = "Verdict line";
// 34 characters, one for each of stages 01 to 34; none of them is '~'.
inline const std::string kAnswer = "0123456789abcdefghijklmnopqrstuvwx";
inline const std::string kNotAccepted = "~";

inline std::string Table(const std::string& more_lines = "", const std::string& entry = "accept",
                         const std::string& answer = kAnswer) {
    return "opening: " + kOpening + "\nverdict: " + kVerdict + "\nentry: " + entry +
           "\nanswer: " + answer + "\n" + more_lines;
}

inline std::string OpeningOnly() {
    return Lines({kOpening});
}
inline std::string WithVerdict() {
    return Lines({kOpening, kVerdict});
}

// The UTF-8 bytes of a code point.
inline std::string Utf8(char32_t c) {
    std::string out;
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
    return out;
}

// The answer with its character at a position (1 to 34) replaced by other bytes.
inline std::string AnswerWith(int position, const std::string& replacement) {
    return kAnswer.substr(0, static_cast<std::size_t>(position - 1)) + replacement +
           kAnswer.substr(static_cast<std::size_t>(position));
}

}  // namespace quorvel::testing
