#include "metadata_writer.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/vm/checksum.h"
#include "runtime/vm/metadata_format.h"
#include "stages/stage_table.h"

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
    namespace st = stages;

    // Every literal goes to the index the program asks for it by.
    std::vector<const std::u16string*> texts(st::kLiteralCount, nullptr);
    texts[st::kOpeningLiteral] = &table.opening;
    texts[st::kVerdictLiteral] = &table.verdict;
    for (int stage = 0; stage < st::kStageCount; ++stage) {
        for (int code = 0; code < st::kCodeCount; ++code) {
            texts[st::MarkerLiteral(stage, code)] = &table.markers[stage][code];
        }
    }
    Literals literals;
    for (const std::u16string* text : texts) {
        literals.Add(*text);
    }

    // Names, assembly, class and methods are the program's own, as its layout gives them.
    std::string names(st::kTypeNames);
    std::vector<md::MethodRecord> methods;
    for (std::uint32_t i = 0; i < st::kMethodCount; ++i) {
        names += st::NameOf(i).data();
        methods.push_back(st::MethodRecordOf(i));
    }
    const std::array<md::AssemblyRecord, 1> assemblies = {st::kAssemblyRecord};
    const std::array<md::ClassRecord, 1> classes = {st::kProgramClassRecord};

    FileImage image;
    md::Header header{};
    header.magic = md::kMagic;
    header.version = md::kVersion;
    header.names = image.Append(names);
    header.assemblies = image.Append(assemblies);
    header.classes = image.Append(classes);
    header.methods = image.Append(methods);
    header.literals = image.Append(literals.records);
    header.literal_data = image.Append(literals.data);
    header.file_size = static_cast<std::uint32_t>(image.bytes.size());
    std::memcpy(image.bytes.data(), &header, sizeof header);
    // Last, over every other byte of the file.
    runtime::metadata::StoreFileChecksum(image.bytes);
    return image.bytes;
}

std::optional<std::uint32_t> MetadataFileSize(const StageTableData& table) {
    std::uint64_t units = table.opening.size() + table.verdict.size();
    for (const auto& stage : table.markers) {
        for (const std::u16string& marker : stage) {
            units += marker.size();
        }
    }
    return MetadataFileSize(units);
}

std::optional<std::uint32_t> MetadataFileSize(std::uint64_t literal_code_units) {
    // Every file is the same up to its literal data, which ends it and holds two bytes a code
    // unit: the file of a table whose texts are all empty is exactly that fixed part.
    static const std::uint64_t fixed = WriteMetadata(*std::make_unique<StageTableData>()).size();
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    if (literal_code_units > (kLargest - fixed) / 2) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(fixed + 2 * literal_code_units);
}

}  // namespace quorvel::builder
