// The metadata file's checksum: both ways of taking it give the CRC-32C of a plain bit-by-bit
// reference, on chosen and on random inputs.
#include "runtime/vm/checksum.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string_view>
#include <vector>

namespace quorvel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32C one bit at a time, straight from its definition.
std::uint32_t Reference(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0x82F63B78 : crc >> 1;
        }
    }
    return ~crc;
}

Bytes Of(std::string_view text) {
    return {text.begin(), text.end()};
}

struct Way {
    const char* name;
    std::uint32_t (*crc)(std::span<const std::uint8_t>, std::uint32_t);
};

std::vector<Way> WaysThisMachineHas() {
    std::vector<Way> ways = {{"tables", &runtime::Crc32cWithTables}, {"chosen", &runtime::Crc32c}};
    if (runtime::HasCrc32cInstruction()) {
        ways.push_back({"instruction", &runtime::Crc32cWithInstruction});
    } else {
        std::cout << "[  SKIPPED ] the crc32 instruction: this processor does not have it\n";
    }
    return ways;
}

TEST(Crc32c, KnownValues) {
    struct Case {
        Bytes bytes;
        std::uint32_t crc;
    };
    const std::vector<Case> cases = {
        {{}, 0x00000000},
        {Of("a"), 0xC1D04330},
        {Of("123456789"), 0xE3069283},
        {Bytes(32, 0x00), 0x8A9136AA},
        {Bytes(32, 0xFF), 0x62A8AB43},
    };
    for (const Way& way : WaysThisMachineHas()) {
        for (const Case& c : cases) {
            EXPECT_EQ(way.crc(c.bytes, 0), c.crc) << way.name << ", " << c.bytes.size() << " bytes";
            EXPECT_EQ(Reference(c.bytes), c.crc);
        }
    }
}

// Lengths around the word, the three lanes and their joins, odd ones above all, with the CRC
// taken in one piece and in two.
TEST(Crc32c, RandomInputsOfManyLengthsMatchTheReference) {
    std::mt19937 random(20261214);
    std::vector<std::size_t> lengths = {1, 7, 8, 9, 23, 24, 25, 767, 768, 769, 775, 791, 4097};
    for (int i = 0; i < 40; ++i) {
        lengths.push_back(random() % 70000 | 1);
    }
    for (const Way& way : WaysThisMachineHas()) {
        for (std::size_t length : lengths) {
            Bytes bytes(length);
            for (std::uint8_t& byte : bytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            const std::uint32_t expected = Reference(bytes);
            const std::span<const std::uint8_t> all(bytes);
            ASSERT_EQ(way.crc(all, 0), expected) << way.name << ", " << length << " bytes";
            const std::size_t cut = random() % (length + 1);
            ASSERT_EQ(way.crc(all.subspan(cut), way.crc(all.first(cut), 0)), expected)
                << way.name << ", " << length << " bytes cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace quorvel::testing
