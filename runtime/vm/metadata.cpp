#include "metadata.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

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

bool Same(std::span<const std::byte> a, std::span<const std::byte> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view ExpectedName(const CodeRegistry& registry, md::NameRef ref) {
    return {registry.names.data() + ref.offset, ref.length};
}

std::string QuotedIfInFile(const Metadata& m, md::NameRef ref) {
    std::optional<std::string_view> name = m.NameIfInFile(ref);
    return name ? Quoted(*name) : "a name outside the file";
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

// Says where a metadata file's tables first part from the executable's.
std::string DescribeMismatch(const Metadata& m, const CodeRegistry& registry) {
    const md::AssemblyRecord& assembly = registry.assemblies[0];
    if (m.Assemblies().empty() ||
        m.NameIfInFile(m.Assemblies()[0].name) != ExpectedName(registry, assembly.name)) {
        return "the assembly \"" + std::string(ExpectedName(registry, assembly.name)) +
               "\" is missing";
    }
    if (m.Assemblies().size() != registry.assemblies.size() ||
        m.Classes().size() != registry.classes.size()) {
        return "the file has " + std::to_string(m.Assemblies().size()) + " assemblies and " +
               std::to_string(m.Classes().size()) + " classes where the executable has " +
               std::to_string(registry.assemblies.size()) + " and " +
               std::to_string(registry.classes.size());
    }
    for (std::size_t i = 0; i < registry.classes.size(); ++i) {
        const md::ClassRecord& file = m.Classes()[i];
        const md::ClassRecord& code = registry.classes[i];
        std::string expected = std::string(ExpectedName(registry, code.namespace_name)) + "." +
                               std::string(ExpectedName(registry, code.name));
        if (m.Name(file.namespace_name) != ExpectedName(registry, code.namespace_name) ||
            m.Name(file.name) != ExpectedName(registry, code.name)) {
            return "class " + std::to_string(i) + " is " +
                   Quoted(std::string(m.Name(file.namespace_name)) + "." +
                          std::string(m.Name(file.name))) +
                   " where the executable has \"" + expected + "\"";
        }
        if (std::memcmp(&file, &code, sizeof file) != 0) {
            return "class " + std::to_string(i) + " (" + expected +
                   ") does not match the executable's";
        }
    }
    if (m.Methods().size() != registry.methods.size()) {
        return "the file has " + std::to_string(m.Methods().size()) + " methods where the " +
               "executable has " + std::to_string(registry.methods.size());
    }
    for (std::size_t i = 0; i < registry.methods.size(); ++i) {
        const md::MethodRecord& file = m.Methods()[i];
        const md::MethodRecord& code = registry.methods[i];
        std::string expected(ExpectedName(registry, code.name));
        std::string which = "method " + std::to_string(i);
        if (m.NameIfInFile(file.name) != expected) {
            return which + " is " + QuotedIfInFile(m, file.name) + " where the executable has \"" +
                   expected + "\"";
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
        if (file.name.offset != code.name.offset) {
            return which + " has its name in the wrong place";
        }
    }
    return "the names do not match the executable's";
}

}  // namespace

std::variant<Metadata, std::string> Metadata::Load(std::span<const std::uint8_t> file,
                                                   const CodeRegistry& registry) {
    if (file.empty()) {
        return "the file is empty";
    }
    if (file.size() < sizeof(md::Header)) {
        return "the file is cut short: " + std::to_string(file.size()) +
               " bytes, less than its header";
    }
    md::Header header;
    std::memcpy(&header, file.data(), sizeof header);
    if (header.magic != md::kMagic) {
        return std::string("not a metadata file (wrong magic)");
    }
    if (header.version != md::kVersion) {
        return "version " + std::to_string(header.version) +
               " is not supported (this runtime reads version " + std::to_string(md::kVersion) +
               ")";
    }
    if (header.file_size > file.size()) {
        return "the file is cut short: " + std::to_string(file.size()) + " of " +
               std::to_string(header.file_size) + " bytes";
    }
    if (header.file_size < file.size()) {
        return "the file has " + std::to_string(file.size() - header.file_size) +
               " bytes after its end";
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

    auto name_fits = [&m](md::NameRef ref) {
        return Fits(ref.offset, ref.length, m.names_.size());
    };
    for (std::size_t i = 0; i < m.assemblies_.size(); ++i) {
        const md::AssemblyRecord& a = m.assemblies_[i];
        if (!name_fits(a.name) || !Fits(a.first_class, a.class_count, m.classes_.size())) {
            return "assembly " + std::to_string(i) + " points outside the file";
        }
    }
    for (std::size_t i = 0; i < m.classes_.size(); ++i) {
        const md::ClassRecord& c = m.classes_[i];
        if (!name_fits(c.namespace_name) || !name_fits(c.name) ||
            c.assembly >= m.assemblies_.size() ||
            !Fits(c.first_method, c.method_count, m.methods_.size()) ||
            (c.parent != md::kNone && c.parent >= m.classes_.size())) {
            return "class " + std::to_string(i) + " points outside the file";
        }
    }
    // With every base class inside the table, a chain of them must end: it cannot be longer than
    // there are classes.
    for (std::size_t i = 0; i < m.classes_.size(); ++i) {
        std::uint32_t parent = m.classes_[i].parent;
        for (std::size_t steps = 0; parent != md::kNone; ++steps) {
            if (steps == m.classes_.size()) {
                return "class " + std::to_string(i) + " has a loop of base classes";
            }
            parent = m.classes_[parent].parent;
        }
    }
    if (m.literals_.size() < registry.literal_count) {
        return "the file has " + std::to_string(m.literals_.size()) +
               " string literals where the executable needs " +
               std::to_string(registry.literal_count);
    }
    // The metadata must describe exactly the code the executable holds. Comparing the tables
    // whole proves every name, class, signature and literal index of every method at once.
    if (!Same(std::as_bytes(m.names_), std::as_bytes(registry.names)) ||
        !Same(std::as_bytes(m.assemblies_), std::as_bytes(registry.assemblies)) ||
        !Same(std::as_bytes(m.classes_), std::as_bytes(registry.classes)) ||
        !Same(std::as_bytes(m.methods_), std::as_bytes(registry.methods))) {
        return DescribeMismatch(m, registry);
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
