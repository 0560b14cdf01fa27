#include "metadata_writer.h"

#include <cstring>
#include <string_view>

#include "runtime/vm/metadata_format.h"

namespace quorvel::builder {
namespace {

namespace md = runtime::metadata;

class Pools {
  public:
    md::NameRef AddName(std::string_view name) {
        md::NameRef ref{static_cast<std::uint32_t>(names.size()),
                        static_cast<std::uint32_t>(name.size())};
        names.insert(names.end(), name.begin(), name.end());
        return ref;
    }

    std::uint32_t AddLiteral(const std::u16string& text) {
        literals.push_back({static_cast<std::uint32_t>(literal_data.size()),
                            static_cast<std::uint32_t>(text.size())});
        for (char16_t unit : text) {
            literal_data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            literal_data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return static_cast<std::uint32_t>(literals.size() - 1);
    }

    std::vector<std::uint8_t> names;
    std::vector<md::LiteralRecord> literals;
    std::vector<std::uint8_t> literal_data;
};

class FileImage {
  public:
    // Appends a section at the next multiple of 4 and returns where it starts.
    template <typename T>
    md::Section Append(const std::vector<T>& items) {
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
    Pools pools;
    // Literal indices follow the order that stages::MarkerLiteral gives.
    pools.AddLiteral(table.opening);
    pools.AddLiteral(table.verdict);
    for (const auto& stage : table.markers) {
        for (const std::u16string& marker : stage) {
            pools.AddLiteral(marker);
        }
    }

    std::vector<md::AssemblyRecord> assemblies = {
        {pools.AddName(stages::kAssemblyName), 0, 1},
    };
    std::vector<md::ClassRecord> classes = {
        {pools.AddName(stages::kNamespace), pools.AddName(stages::kProgramClass), 0, md::kNone, 0,
         stages::kMethodCount},
    };
    std::vector<md::MethodRecord> methods;
    methods.reserve(stages::kMethodCount);
    for (std::uint32_t index = 0; index < stages::kMethodCount; ++index) {
        std::uint32_t literal = md::kNone;
        switch (stages::KindOf(index)) {
            case stages::MethodKind::Gate:
                literal = stages::MarkerLiteral(stages::StageOf(index), stages::CodeOf(index));
                break;
            case stages::MethodKind::VerdictWriter:
                literal = stages::kVerdictLiteral;
                break;
            case stages::MethodKind::Main:
                literal = stages::kOpeningLiteral;
                break;
            case stages::MethodKind::StageReader:
                break;
        }
        methods.push_back(
            {pools.AddName(stages::NameOf(index).data()), 0, 0, literal, md::kMethodStatic});
    }

    FileImage image;
    md::Header header{};
    header.magic = md::kMagic;
    header.version = md::kVersion;
    header.names = image.Append(pools.names);
    header.assemblies = image.Append(assemblies);
    header.classes = image.Append(classes);
    header.methods = image.Append(methods);
    header.literals = image.Append(pools.literals);
    header.literal_data = image.Append(pools.literal_data);
    header.file_size = static_cast<std::uint32_t>(image.bytes.size());
    std::memcpy(image.bytes.data(), &header, sizeof header);
    return image.bytes;
}

}  // namespace quorvel::builder
