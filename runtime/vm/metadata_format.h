// The layout of the runtime's metadata file "global-metadata.dat". All numbers are unsigned 32-bit
// little-endian. The file is a header followed by sections; the header gives each section's
// offset from the start of the file and its size, counted in records (or in bytes for the two
// pools). Section offsets are multiples of 4.
//
//   header        magic "QVMD", version, checksum, total size of the file, the six sections
//   names         UTF-8 bytes of every name (no terminators); a name is (offset, length) here
//   assemblies    AssemblyRecord each
//   classes       ClassRecord each
//   methods       MethodRecord each, in the order in which the executable holds their code
//   literals      LiteralRecord each
//   literal data  UTF-16LE code units of every string literal; each literal starts at an even
//                 offset
//
// The checksum is the CRC-32C of every byte of the file but the checksum's own four (bytes 8 to
// 11): of bytes 0 to 7 followed by bytes 12 to the end. CRC-32C is the CRC with the Castagnoli
// polynomial 0x1EDC6F41 (0x82F63B78 bit-reflected), input and output reflected, register preset to
// 0xFFFFFFFF and inverted at the end, as in iSCSI and ext4; of the nine ASCII bytes "123456789" it
// is 0xE3069283. The runtime checks it before it trusts anything of the file past the fixed fields
// of its header (magic, version, checksum, size), so a file damaged anywhere is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel::runtime::metadata {

inline constexpr std::array<char, 4> kMagic = {'Q', 'V', 'M', 'D'};
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Section {
    std::uint32_t offset;
    std::uint32_t size;  // records, or bytes for the pools
};

struct Header {
    std::array<char, 4> magic;
    std::uint32_t version;
    std::uint32_t checksum;  // CRC-32C of the file without these four bytes
    std::uint32_t file_size;
    Section names;         // bytes
    Section assemblies;    // AssemblyRecord
    Section classes;       // ClassRecord
    Section methods;       // MethodRecord
    Section literals;      // LiteralRecord
    Section literal_data;  // bytes
};

struct NameRef {
    std::uint32_t offset;  // into the names pool
    std::uint32_t length;  // bytes
};

struct AssemblyRecord {
    NameRef name;
    std::uint32_t first_class;
    std::uint32_t class_count;
};

struct ClassRecord {
    NameRef namespace_name;
    NameRef name;
    std::uint32_t assembly;
    std::uint32_t parent;  // index of the base class, or kNone
    std::uint32_t first_method;
    std::uint32_t method_count;
};

enum MethodFlags : std::uint32_t {
    kMethodStatic = 1,
};

struct MethodRecord {
    NameRef name;
    std::uint32_t class_index;
    std::uint32_t parameter_count;
    std::uint32_t literal;  // the string literal the method uses, or kNone
    std::uint32_t flags;
};

struct LiteralRecord {
    std::uint32_t offset;  // bytes into the literal data, even
    std::uint32_t length;  // UTF-16 code units
};

static_assert(sizeof(Header) == 64);
static_assert(offsetof(Header, checksum) == 8);
static_assert(sizeof(AssemblyRecord) == 16);
static_assert(sizeof(ClassRecord) == 32);
static_assert(sizeof(MethodRecord) == 24);
static_assert(sizeof(LiteralRecord) == 8);

}  // namespace quorvel::runtime::metadata
