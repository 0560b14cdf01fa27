#include "metadata_writer.h"

#include <cstring>
#include <string_view>

#include "runtime/vm/metadata_format.h"
#include "stages/method_table.h"

namespace quorvel::builder {
namespace {

namespace md = runtime::metadata;

class Literals {
  public:
    void Add(const std::u16string& text) {
        records.push_back(
            {static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(text.size())});
        for (char16_t unit : text) {
            data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }

    std::vector<md::LiteralRecord> records;
    std::vector<std::uint8_t> data;
};

class FileImage {
  public:
    // Appends a section at the next multiple of 4 and returns where it starts.
    template <typename Items>
    md::Section Append(const Items& items) {
        using T = typename Items::value_type;
        while (bytes.size() % 4 != 0) {
            bytes.push_back(0);
        }
        md::Section section{static_cast<std::uint32_t>(bytes.size()),
                            static_cast<std::uint32_t>(items.size())};
        const auto* raw = reinterpret_cast<const std::uint8_t*>(items.data());
        bytes.insert(bytes.end(), raw, raw + items.size() * sizeof(T));
        return section;
    }

    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(sizeof(md::Header), 0);
};

}  // namespace

std::vector<std::uint8_t> WriteMetadata(const StageTableData& table) {
    // Literal indices follow the order that stages::MarkerLiteral gives.
    Literals literals;
    literals.Add(table.opening);
    literals.Add(table.verdict);
    for (const auto& stage : table.markers) {
        for (const std::u16string& marker : stage) {
            literals.Add(marker);
        }
    }

    // Names, assembly, class and methods are the program's own, exactly as it was compiled.
    const stages::MethodTable& program = stages::kMethodTable;
    FileImage image;
    md::Header header{};
    header.magic = md::kMagic;
    header.version = md::kVersion;
    header.names = image.Append(program.names);
    header.assemblies = image.Append(program.assemblies);
    header.classes = image.Append(program.classes);
    header.methods = image.Append(program.methods);
    header.literals = image.Append(literals.records);
    header.literal_data = image.Append(literals.data);
    header.file_size = static_cast<std::uint32_t>(image.bytes.size());
    std::memcpy(image.bytes.data(), &header, sizeof header);
    return image.bytes;
}

}  // namespace quorvel::builder
