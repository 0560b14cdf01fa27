#include "metadata.h"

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
        // A chain of base classes must end: it cannot be longer than there are classes.
        std::uint32_t parent = c.parent;
        for (std::size_t steps = 0; parent != md::kNone; ++steps) {
            if (steps == m.classes_.size()) {
                return "class " + std::to_string(i) + " has a loop of base classes";
            }
            parent = m.classes_[parent].parent;
        }
    }
    for (std::size_t i = 0; i < m.methods_.size(); ++i) {
        const md::MethodRecord& method = m.methods_[i];
        if (!name_fits(method.name) || method.class_index >= m.classes_.size() ||
            (method.literal != md::kNone && method.literal >= m.literals_.size())) {
            return "method " + std::to_string(i) + " points outside the file";
        }
    }
    for (std::size_t i = 0; i < m.literals_.size(); ++i) {
        const md::LiteralRecord& literal = m.literals_[i];
        if (literal.offset % 2 != 0 ||
            !Fits(literal.offset, std::uint64_t{literal.length} * 2, literal_data.size())) {
            return "string literal " + std::to_string(i) + " points outside the file";
        }
    }

    // The metadata must describe exactly the code the executable holds.
    std::optional<std::uint32_t> assembly;
    for (std::uint32_t i = 0; i < m.assemblies_.size(); ++i) {
        if (m.Name(m.assemblies_[i].name) == registry.assembly_name) {
            assembly = i;
            break;
        }
    }
    if (!assembly) {
        return std::string("the assembly \"") + registry.assembly_name + "\" is missing";
    }
    const md::AssemblyRecord& a = m.assemblies_[*assembly];
    if (a.class_count != registry.classes.size()) {
        return "the assembly has " + std::to_string(a.class_count) + " classes where the " +
               "executable has " + std::to_string(registry.classes.size());
    }
    for (std::uint32_t j = 0; j < a.class_count; ++j) {
        const md::ClassRecord& c = m.classes_[a.first_class + j];
        const ClassCode& code = registry.classes[j];
        if (c.assembly != *assembly || m.Name(c.namespace_name) != code.namespace_name ||
            m.Name(c.name) != code.name) {
            return "class " + std::to_string(a.first_class + j) + " is " +
                   Quoted(std::string(m.Name(c.namespace_name)) + "." +
                          std::string(m.Name(c.name))) +
                   " where the executable has \"" + code.namespace_name + "." + code.name + "\"";
        }
    }
    if (m.methods_.size() != registry.methods.size()) {
        return "the file has " + std::to_string(m.methods_.size()) + " methods where the " +
               "executable has " + std::to_string(registry.methods.size());
    }
    for (std::size_t i = 0; i < m.methods_.size(); ++i) {
        const md::MethodRecord& method = m.methods_[i];
        const MethodCode& code = registry.methods[i];
        std::uint32_t class_index = a.first_class + code.class_index;
        const md::ClassRecord& owner = m.classes_[class_index];
        if (m.Name(method.name) != code.name) {
            return "method " + std::to_string(i) + " is " + Quoted(m.Name(method.name)) +
                   " where the executable has \"" + code.name + "\"";
        }
        if (method.class_index != class_index || i < owner.first_method ||
            i - owner.first_method >= owner.method_count) {
            return "method " + std::to_string(i) + " (" + code.name + ") is in the wrong class";
        }
        if (method.parameter_count != code.parameter_count ||
            (method.flags & md::kMethodStatic) == 0) {
            return "method " + std::to_string(i) + " (" + code.name +
                   ") does not match the executable's signature";
        }
        if ((method.literal != md::kNone) != code.uses_literal) {
            return "method " + std::to_string(i) + " (" + code.name +
                   (code.uses_literal ? ") has no string literal" : ") has a string literal");
        }
    }
    return m;
}

}  // namespace quorvel::runtime
