#include "checksum.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "metadata_format.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace quorvel::runtime {
namespace {

// The polynomial with its bits reflected: bit 31 holds the coefficient of x^0, bit 0 that of x^31.
constexpr std::uint32_t kPolynomial = 0x82F63B78;

// One CRC-32C table for each byte of an 8-byte word: tables[k][b] is the register after the byte
// b followed by k zero bytes.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
        }
        tables[0][byte] = crc;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const std::uint32_t before = tables[k - 1][byte];
            tables[k][byte] = (before >> 8) ^ tables[0][before & 0xFF];
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

std::uint64_t LoadWord(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);  // the bytes in little-endian order on x86-64 and ARM64
    return word;
}

// The product of two polynomials modulo the CRC's, both in the reflected form.
constexpr std::uint32_t MultiplyModulo(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t bit = 0x80000000; bit != 0; bit >>= 1) {
        if ((a & bit) != 0) {
            product ^= b;
        }
        b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x to the power 8 * 2^k, modulo the CRC's polynomial, for each k: moving a register past 2^k
// zero bytes multiplies it by that.
constexpr std::array<std::uint32_t, 64> MakeZeroBytePowers() {
    std::array<std::uint32_t, 64> powers{};
    powers[0] = 0x80000000u >> 8;  // x^8
    for (std::size_t k = 1; k < powers.size(); ++k) {
        powers[k] = MultiplyModulo(powers[k - 1], powers[k - 1]);
    }
    return powers;
}

constexpr std::array<std::uint32_t, 64> kZeroBytePowers = MakeZeroBytePowers();

// The register after `count` zero bytes more: the register times x^(8 * count).
[[maybe_unused]] std::uint32_t PastZeroBytes(std::uint32_t crc, std::uint64_t count) {
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if ((count & 1) != 0) {
            crc = MultiplyModulo(kZeroBytePowers[k], crc);
        }
    }
    return crc;
}

#if defined(__x86_64__)

// The register after the bytes, one lane of 8-byte words, then the last bytes one at a time.
[[gnu::target("sse4.2")]] std::uint32_t OneLane(std::uint32_t crc, const std::uint8_t* at,
                                                std::size_t size) {
    std::uint64_t wide = crc;
    for (; size >= 8; at += 8, size -= 8) {
        wide = _mm_crc32_u64(wide, LoadWord(at));
    }
    crc = static_cast<std::uint32_t>(wide);
    for (; size > 0; ++at, --size) {
        crc = _mm_crc32_u8(crc, *at);
    }
    return crc;
}

#endif

}  // namespace

std::uint32_t Crc32cWithTables(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    const std::uint8_t* at = bytes.data();
    std::size_t size = bytes.size();
    crc = ~crc;
    for (; size >= 8; at += 8, size -= 8) {
        const std::uint64_t word = LoadWord(at) ^ crc;
        crc = kTables[7][word & 0xFF] ^ kTables[6][(word >> 8) & 0xFF] ^
              kTables[5][(word >> 16) & 0xFF] ^ kTables[4][(word >> 24) & 0xFF] ^
              kTables[3][(word >> 32) & 0xFF] ^ kTables[2][(word >> 40) & 0xFF] ^
              kTables[1][(word >> 48) & 0xFF] ^ kTables[0][word >> 56];
    }
    for (; size > 0; ++at, --size) {
        crc = (crc >> 8) ^ kTables[0][(crc ^ *at) & 0xFF];
    }
    return ~crc;
}

#if defined(__x86_64__)

bool HasCrc32cInstruction() {
    return __builtin_cpu_supports("sse4.2");
}

// The instruction takes a word in three cycles but can start one every cycle, so three lanes over
// three thirds of the bytes run side by side; their registers are then joined, each moved past
// the zero bytes that stand for the lanes after it.
[[gnu::target("sse4.2")]] std::uint32_t Crc32cWithInstruction(std::span<const std::uint8_t> bytes,
                                                              std::uint32_t crc) {
    constexpr std::size_t kLeastForLanes = 3 * 256;
    const std::uint8_t* at = bytes.data();
    std::size_t size = bytes.size();
    crc = ~crc;
    if (size >= kLeastForLanes) {
        const std::size_t lane = size / 24 * 8;
        std::uint64_t a = crc;
        std::uint64_t b = 0;
        std::uint64_t c = 0;
        for (std::size_t i = 0; i < lane; i += 8) {
            a = _mm_crc32_u64(a, LoadWord(at + i));
            b = _mm_crc32_u64(b, LoadWord(at + lane + i));
            c = _mm_crc32_u64(c, LoadWord(at + 2 * lane + i));
        }
        crc = PastZeroBytes(static_cast<std::uint32_t>(a), lane) ^ static_cast<std::uint32_t>(b);
        crc = PastZeroBytes(crc, lane) ^ static_cast<std::uint32_t>(c);
        at += 3 * lane;
        size -= 3 * lane;
    }
    return ~OneLane(crc, at, size);
}

#else

bool HasCrc32cInstruction() {
    return false;
}

std::uint32_t Crc32cWithInstruction(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    return Crc32cWithTables(bytes, crc);
}

#endif

std::uint32_t Crc32c(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    return HasCrc32cInstruction() ? Crc32cWithInstruction(bytes, crc)
                                  : Crc32cWithTables(bytes, crc);
}

namespace metadata {

std::uint32_t FileChecksum(std::span<const std::uint8_t> file) {
    constexpr std::size_t kField = offsetof(Header, checksum);
    const std::uint32_t before = Crc32c(file.first(kField));
    return Crc32c(file.subspan(kField + sizeof(Header::checksum)), before);
}

void StoreFileChecksum(std::span<std::uint8_t> file) {
    const std::uint32_t checksum = FileChecksum(file);
    std::memcpy(file.data() + offsetof(Header, checksum), &checksum, sizeof checksum);
}

}  // namespace metadata
}  // namespace quorvel::runtime
