// A metadata file that has passed every check: nothing in it points outside the file, and its
// methods are exactly the executable's. Only a Metadata made by Load is ever used.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "code_registry.h"
#include "metadata_format.h"

namespace quorvel::runtime {

class Metadata {
  public:
    // Checks the bytes and the match with the code registry. The bytes must outlive the result.
    // On failure: what is wrong, in one line.
    static std::variant<Metadata, std::string> Load(std::span<const std::uint8_t> bytes,
                                                    const CodeRegistry& registry);

    std::span<const metadata::AssemblyRecord> Assemblies() const { return assemblies_; }
    std::span<const metadata::ClassRecord> Classes() const { return classes_; }
    std::span<const metadata::MethodRecord> Methods() const { return methods_; }
    std::span<const metadata::LiteralRecord> Literals() const { return literals_; }
    const std::uint8_t* LiteralData() const { return literal_data_.data(); }

    // A name of a record that passed the checks.
    std::string_view Name(metadata::NameRef ref) const {
        return {reinterpret_cast<const char*>(names_.data()) + ref.offset, ref.length};
    }

    // A name of any record: nothing when it lies outside the names.
    std::optional<std::string_view> NameIfInFile(metadata::NameRef ref) const {
        if (ref.offset > names_.size() || ref.length > names_.size() - ref.offset) {
            return std::nullopt;
        }
        return Name(ref);
    }

  private:
    Metadata() = default;

    std::span<const std::uint8_t> names_;
    std::span<const metadata::AssemblyRecord> assemblies_;
    std::span<const metadata::ClassRecord> classes_;
    std::span<const metadata::MethodRecord> methods_;
    std::span<const metadata::LiteralRecord> literals_;
    std::span<const std::uint8_t> literal_data_;
};

}  // namespace quorvel::runtime
