// The metadata file's checksum: CRC-32C (the Castagnoli polynomial 0x1EDC6F41, bit-reflected as
// 0x82F63B78, register preset to 0xFFFFFFFF and inverted at the end, as in iSCSI and ext4). It
// finds every change of up to three bits, every odd number of changed bits and every burst of up
// to 32 bits. The CRC-32C of the nine ASCII bytes "123456789" is 0xE3069283.
//
// On x86-64 processors with SSE 4.2 it is taken with the crc32 instruction, in three interleaved
// lanes; elsewhere with tables. Both give the same value for every input.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel::runtime {

// The CRC-32C of `bytes` following bytes whose CRC-32C was `crc` (0 for none): the CRC of a whole
// is the CRC of its second part, given the CRC of its first.
std::uint32_t Crc32c(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The two ways of taking it, for the tests: with tables, and with the crc32 instruction, which
// only a processor that HasCrc32cInstruction() may run.
std::uint32_t Crc32cWithTables(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
std::uint32_t Crc32cWithInstruction(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
bool HasCrc32cInstruction();

namespace metadata {

// The checksum a metadata file carries in its header: the CRC-32C of all of its bytes but the
// checksum's own four. The file must hold at least a whole header.
std::uint32_t FileChecksum(std::span<const std::uint8_t> file);

// Writes the file's checksum into its header, over whatever stood there. The file must hold at
// least a whole header.
void StoreFileChecksum(std::span<std::uint8_t> file);

}  // namespace metadata
}  // namespace quorvel::runtime
