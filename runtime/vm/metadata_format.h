// The layout of the runtime's metadata file "global-metadata.dat". All numbers are unsigned 32-bit
// little-endian. The file is a header followed by sections; the header gives each section's
// offset from the start of the file and its size, counted in records (or in bytes for the two
// pools). Section offsets are multiples of 4.
//
//   header        magic "QVMD", version, total size of the file, the six sections
//   names         UTF-8 bytes of every name (no terminators); a name is (offset, length) here
//   assemblies    AssemblyRecord each
//   classes       ClassRecord each
//   methods       MethodRecord each, in the order in which the executable holds their code
//   literals      LiteralRecord each
//   literal data  UTF-16LE code units of every string literal; each literal starts at an even
//                 offset
#pragma once

#include <array>
#include <cstdint>

namespace quorvel::runtime::metadata {

inline constexpr std::array<char, 4> kMagic = {'Q', 'V', 'M', 'D'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Section {
    std::uint32_t offset;
    std::uint32_t size;  // records, or bytes for the pools
};

struct Header {
    std::array<char, 4> magic;
    std::uint32_t version;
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

static_assert(sizeof(Header) == 60);
static_assert(sizeof(AssemblyRecord) == 16);
static_assert(sizeof(ClassRecord) == 32);
static_assert(sizeof(MethodRecord) == 24);
static_assert(sizeof(LiteralRecord) == 8);

}  // namespace quorvel::runtime::metadata
