// Stage tables for the end-to-end tests: a known opening and verdict line and a 34-character
// answer, with whatever lines a test adds.
#pragma once

#include <string>

#include "tests/support/deployment.h"
#include "tests/support/unicode.h"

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

// The answer with its character at a position (1 to 34) replaced by other bytes.
inline std::string AnswerWith(int position, const std::string& replacement) {
    return kAnswer.substr(0, static_cast<std::size_t>(position - 1)) + replacement +
           kAnswer.substr(static_cast<std::size_t>(position));
}

}  // namespace quorvel::testing
