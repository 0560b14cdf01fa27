// Any bytes as a metadata file. The loader either names what is wrong in one line or takes the
// file; a file it takes must bind, and everything the runtime reads of it afterwards (the names,
// every literal a method uses) must lie inside the file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "fuzz/fuzz_targets.h"
#include "fuzz/property.h"
#include "runtime/vm/code_registry.h"
#include "runtime/vm/codegen.h"
#include "runtime/vm/metadata.h"
#include "runtime/vm/runtime.h"

namespace quorvel::fuzz {
namespace {

namespace md = runtime::metadata;

constexpr const char* kTarget = "metadata_loader";

// The file the runtime is bound to: it must outlive the binding, which lasts until the next file
// is bound.
std::unique_ptr<std::uint8_t[]> bound_file;

// Where the units of the bound literals are added up, so that reading them cannot be left out.
volatile std::uint32_t literal_sum = 0;

// Whether `length` bytes from address `at` lie within the `size` bytes of `file`. Addresses are
// numbers here, so that a record pointing far away makes no out-of-range pointer in this code.
bool Inside(std::uintptr_t at, std::uint64_t length, const std::uint8_t* file, std::size_t size) {
    const auto begin = reinterpret_cast<std::uintptr_t>(file);
    return at >= begin && at - begin <= size && length <= size - (at - begin);
}

bool Inside(const void* first, std::uint64_t length, const std::uint8_t* file, std::size_t size) {
    return Inside(reinterpret_cast<std::uintptr_t>(first), length, file, size);
}

template <typename T>
void CheckSection(std::span<const T> section, const char* what, const std::uint8_t* file,
                  std::size_t size) {
    if (!Inside(section.data(), section.size_bytes(), file, size)) {
        Fail(kTarget, std::string("the ") + what + " section of a loaded file lies outside it");
    }
}

void CheckTakenFile(const runtime::Metadata& m, const std::uint8_t* file, std::size_t size) {
    CheckSection(m.Assemblies(), "assemblies", file, size);
    CheckSection(m.Classes(), "classes", file, size);
    CheckSection(m.Methods(), "methods", file, size);
    CheckSection(m.Literals(), "literals", file, size);

    auto check_name = [&](md::NameRef ref, const char* owner, std::size_t index) {
        std::string_view name = m.Name(ref);
        if (!Inside(name.data(), name.size(), file, size)) {
            Fail(kTarget, "a name of " + std::string(owner) + " " + std::to_string(index) +
                              " lies outside the file");
        }
    };
    for (std::size_t i = 0; i < m.Assemblies().size(); ++i) {
        check_name(m.Assemblies()[i].name, "assembly", i);
    }
    for (std::size_t i = 0; i < m.Classes().size(); ++i) {
        check_name(m.Classes()[i].namespace_name, "class", i);
        check_name(m.Classes()[i].name, "class", i);
    }
    for (std::size_t i = 0; i < m.Methods().size(); ++i) {
        check_name(m.Methods()[i].name, "method", i);
    }
    for (std::size_t i = 0; i < m.Literals().size(); ++i) {
        const md::LiteralRecord& literal = m.Literals()[i];
        const std::uintptr_t at =
            reinterpret_cast<std::uintptr_t>(m.LiteralData()) + literal.offset;
        if (!Inside(at, std::uint64_t{literal.length} * 2, file, size)) {
            Fail(kTarget, "string literal " + std::to_string(i) + " lies outside the file");
        }
    }

    const runtime::CodeRegistry& registry = runtime::ProgramCodeRegistry();
    if (m.Methods().size() != registry.method_count) {
        Fail(kTarget, "a file with " + std::to_string(m.Methods().size()) +
                          " methods was taken for an executable with " +
                          std::to_string(registry.method_count));
    }
    for (std::uint32_t i = 0; i < m.Methods().size(); ++i) {
        if (m.Methods()[i].literal != registry.method_record(i).literal) {
            Fail(kTarget, "method " + std::to_string(i) + " was taken with the wrong literal use");
        }
    }
}

// Reads every unit of every literal the program's code can ask for.
void ReadEveryBoundLiteral(const std::uint8_t* file, std::size_t size) {
    const runtime::CodeRegistry& registry = runtime::ProgramCodeRegistry();
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < registry.literal_count; ++i) {
        const corlib::String literal = runtime::codegen::StringLiteral(i);
        if (literal.length < 0 ||
            !Inside(literal.chars, static_cast<std::uint64_t>(literal.length) * 2, file, size)) {
            Fail(kTarget, "bound literal " + std::to_string(i) + " lies outside the file");
        }
        for (char16_t unit : literal.View()) {
            sum += unit;
        }
    }
    literal_sum = sum;
}

}  // namespace

bool FuzzMetadataLoader(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the input's size: a read past its end shows under the address sanitizer.
    auto file = std::make_unique<std::uint8_t[]>(size);
    if (size > 0) {
        std::memcpy(file.get(), data, size);
    }
    const std::span<const std::uint8_t> bytes(file.get(), size);

    auto loaded = runtime::Metadata::Load(bytes, runtime::ProgramCodeRegistry());
    if (const auto* problem = std::get_if<std::string>(&loaded)) {
        if (problem->empty() || problem->find('\n') != std::string::npos) {
            Fail(kTarget, "a refusal is not one line of text: \"" + *problem + "\"");
        }
        return false;
    }
    CheckTakenFile(std::get<runtime::Metadata>(loaded), file.get(), size);

    if (auto problem =
            runtime::InitializeFromBytes(bytes, "fuzz", runtime::ProgramCodeRegistry())) {
        Fail(kTarget, "a file the loader took does not bind: " + *problem);
    }
    // The runtime is bound to the new file now; the one before may go.
    bound_file = std::move(file);
    ReadEveryBoundLiteral(bound_file.get(), size);
    return true;
}

}  // namespace quorvel::fuzz
