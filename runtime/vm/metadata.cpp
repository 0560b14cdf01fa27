#include "metadata.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "checksum.h"

namespace quorvel::runtime {
namespace {

namespace md = metadata;

static_assert(std::endian::native == std::endian::little,
              "the metadata file is little-endian and is read in place");

// A name from the file, fit to quote in a message.
std::string Quoted(std::string_view name) {
    constexpr std::size_t kMost = 40;
    std::string text = "\"";
    for (std::size_t i = 0; i < name.size() && i < kMost; ++i) {
        char c = name[i];
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    if (name.size() > kMost) {
        text += "...";
    }
    return text + "\"";
}

// A count with its noun, singular at 1: "1 byte", "2 bytes".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Checks a section and views it as records of T; an error message on failure.
template <typename T>
std::optional<std::string> TakeSection(std::span<const std::uint8_t> file, md::Section section,
                                       const char* what, std::span<const T>& out) {
    std::uint64_t begin = section.offset;
    std::uint64_t end = begin + static_cast<std::uint64_t>(section.size) * sizeof(T);
    if (begin < sizeof(md::Header) || end > file.size()) {
        return std::string("the ") + what + " section lies outside the file";
    }
    if (begin % 4 != 0) {
        return std::string("the ") + what + " section is not aligned";
    }
    out = {reinterpret_cast<const T*>(file.data() + begin), section.size};
    return std::nullopt;
}

bool Fits(std::uint64_t first, std::uint64_t count, std::uint64_t size) {
    return first <= size && count <= size - first;
}

template <typename T>
bool SameRecord(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string_view ExpectedName(const CodeRegistry& registry, md::NameRef ref) {
    return registry.type_names.substr(ref.offset, ref.length);
}

// Whether any literal lies outside the literal data or at an odd offset. One pass without
// branches, which the compiler can vectorize; the sums are taken in 32 bits (the file is smaller
// than 4 GiB) and every overflow counts as outside.
[[gnu::noinline]] bool AnyLiteralOutside(std::span<const md::LiteralRecord> literals,
                                         std::uint32_t data_size) {
    const md::LiteralRecord* records = literals.data();
    std::uint32_t outside = 0;
    for (std::size_t i = 0; i < literals.size(); ++i) {
        std::uint32_t offset = records[i].offset;
        std::uint32_t length = records[i].length;
        std::uint32_t end = offset + length + length;
        outside |= (offset & 1) | (length >> 31) | static_cast<std::uint32_t>(end < offset) |
                   static_cast<std::uint32_t>(end > data_size);
    }
    return outside != 0;
}

// Says how a method of the file parts from the executable's, given that it does. Only the
// file's names that lie inside its names section are quoted.
std::string DescribeForeignMethod(const Metadata& m, const CodeRegistry& registry,
                                  std::uint32_t index) {
    const md::MethodRecord& file = m.Methods()[index];
    const md::MethodRecord code = registry.method_record(index);
    const std::string expected = registry.method_name(index);
    std::string which = "method " + std::to_string(index);
    std::optional<std::string_view> name = m.NameIfInFile(file.name);
    if (name != expected) {
        return which + " is " + (name ? Quoted(*name) : "a name outside the file") +
               " where the executable has \"" + expected + "\"";
    }
    which += " (" + expected + ")";
    if (file.class_index != code.class_index) {
        return which + " is in the wrong class";
    }
    if (file.parameter_count != code.parameter_count || file.flags != code.flags) {
        return which + " does not match the executable's signature";
    }
    if ((file.literal == md::kNone) != (code.literal == md::kNone)) {
        return which +
               (code.literal == md::kNone ? " has a string literal" : " has no string literal");
    }
    if (file.literal != code.literal) {
        return which + " names string literal " + std::to_string(file.literal) +
               " where the executable uses " + std::to_string(code.literal);
    }
    return which + " has its name in the wrong place";
}

// Says where the file's tables part from the executable's, or nothing when they are the same.
// The sections are inside the file; nothing else of them has been checked.
std::optional<std::string> ForeignTables(const Metadata& m, std::span<const char> names,
                                         const CodeRegistry& registry) {
    if (m.Assemblies().size() != registry.assemblies.size() ||
        m.Classes().size() != registry.classes.size() ||
        m.Methods().size() != registry.method_count) {
        return "the file has " + Counted(m.Assemblies().size(), "assembly", "assemblies") + ", " +
               Counted(m.Classes().size(), "class", "classes") + " and " +
               Counted(m.Methods().size(), "method", "methods") + " where the executable has " +
               std::to_string(registry.assemblies.size()) + ", " +
               std::to_string(registry.classes.size()) + " and " +
               std::to_string(registry.method_count);
    }
    if (names.size() != registry.names_size) {
        return "the names section has " + Counted(names.size(), "byte", "bytes") +
               " where the executable's names take " + std::to_string(registry.names_size);
    }
    if (std::string_view(names.data(), registry.type_names.size()) != registry.type_names) {
        return std::string("the names of the assemblies and classes are not the executable's");
    }
    for (std::size_t i = 0; i < registry.assemblies.size(); ++i) {
        if (!SameRecord(m.Assemblies()[i], registry.assemblies[i])) {
            return "assembly " + std::to_string(i) + " is not the executable's \"" +
                   std::string(ExpectedName(registry, registry.assemblies[i].name)) + "\"";
        }
    }
    for (std::size_t i = 0; i < registry.classes.size(); ++i) {
        const md::ClassRecord& code = registry.classes[i];
        if (!SameRecord(m.Classes()[i], code)) {
            return "class " + std::to_string(i) + " is not the executable's \"" +
                   std::string(ExpectedName(registry, code.namespace_name)) + "." +
                   std::string(ExpectedName(registry, code.name)) + "\"";
        }
    }
    std::uint32_t foreign = registry.first_foreign_method(m.Methods(), names);
    if (foreign != registry.method_count) {
        return DescribeForeignMethod(m, registry, foreign);
    }
    return std::nullopt;
}

}  // namespace

std::variant<Metadata, std::string> Metadata::Load(std::span<const std::uint8_t> file,
                                                   const CodeRegistry& registry) {
    if (file.empty()) {
        return "the file is empty";
    }
    if (file.size() < sizeof(md::Header)) {
        return "the file is cut short: " + Counted(file.size(), "byte", "bytes") +
               ", less than its header";
    }
    md::Header header;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.magic != md::kMagic) {
        return std::string("not a metadata file (wrong magic)");
    }
    if (header.version != md::kVersion) {
        return "version " + std::to_string(header.version) +
               " is not supported (this runtime reads version " + std::to_string(md::kVersion) +
               "); rebuild it with quorvel-metadata";
    }
    if (header.file_size > file.size()) {
        return "the file is cut short: " + std::to_string(file.size()) + " of " +
               Counted(header.file_size, "byte", "bytes");
    }
    if (header.file_size < file.size()) {
        return "the file has " + Counted(file.size() - header.file_size, "byte", "bytes") +
               " after its end";
    }
    // Nothing past the header's fixed fields is looked at before the whole file is known sound.
    if (header.checksum != md::FileChecksum(file)) {
        return std::string("the file is damaged (its checksum does not match)");
    }

    Metadata m;
    std::span<const std::uint8_t> literal_data;
    for (auto problem : {TakeSection(file, header.names, "names", m.names_),
                         TakeSection(file, header.assemblies, "assemblies", m.assemblies_),
                         TakeSection(file, header.classes, "classes", m.classes_),
                         TakeSection(file, header.methods, "methods", m.methods_),
                         TakeSection(file, header.literals, "literals", m.literals_),
                         TakeSection(file, header.literal_data, "literal data", literal_data)}) {
        if (problem) {
            return *problem;
        }
    }
    m.literal_data_ = literal_data;

    // The tables must describe exactly the code the executable holds. That proves every name,
    // class, signature and literal index inside the file, and every chain of base classes ended.
    if (auto problem = ForeignTables(
            m, {reinterpret_cast<const char*>(m.names_.data()), m.names_.size()}, registry)) {
        return *problem;
    }
    if (m.literals_.size() < registry.literal_count) {
        return "the file has " + Counted(m.literals_.size(), "string literal", "string literals") +
               " where the executable needs " + std::to_string(registry.literal_count);
    }
    // Every literal must lie inside the literal data, at an even offset; only when one does
    // not is it looked for, to name it.
    if (AnyLiteralOutside(m.literals_, static_cast<std::uint32_t>(literal_data.size()))) {
        for (std::size_t i = 0; i < m.literals_.size(); ++i) {
            const md::LiteralRecord& literal = m.literals_[i];
            if (literal.offset % 2 != 0 ||
                !Fits(literal.offset, std::uint64_t{literal.length} * 2, literal_data.size())) {
                return "string literal " + std::to_string(i) + " points outside the file";
            }
        }
    }
    return m;
}

}  // namespace quorvel::runtime
