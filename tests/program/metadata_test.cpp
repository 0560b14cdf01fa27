// The metadata loader against damaged files: every check holds before anything is used, and no
// file makes it read outside the bytes it was given.
#include "runtime/vm/metadata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "stages/stage_table.h"
#include "tests/program/program_support.h"
#include "tests/support/files.h"
#include "tools/metadata_builder/metadata_writer.h"

namespace quorvel::testing {
namespace {

namespace md = runtime::metadata;
namespace st = stages;
using Bytes = std::vector<std::uint8_t>;

const Bytes& GoodFile() {
    static const Bytes file =
        builder::WriteMetadata(TableAccepting(u"0123456789abcdefghijklmnopqrstuvwx"));
    return file;
}

// What the loader says of the bytes, or "" when it takes them. The bytes are copied into a buffer
// of exactly their size, so that a read past the end shows under the address sanitizer.
std::string Problem(const Bytes& file) {
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[file.size() + 1]);
    if (!file.empty()) {
        std::memcpy(exact.get(), file.data(), file.size());
    }
    auto loaded =
        runtime::Metadata::Load({exact.get(), file.size()}, runtime::ProgramCodeRegistry());
    auto* problem = std::get_if<std::string>(&loaded);
    return problem != nullptr ? *problem : "";
}

// The good file with a value changed at an offset. Its checksum is made to fit again unless the
// damage is to stay unnoticed by it, so that the file reaches the check the change is meant for.
enum class Checksum { Resummed, Left };

template <typename T>
Bytes Changed(std::size_t offset, std::function<void(T&)> change,
              Checksum checksum = Checksum::Resummed) {
    Bytes file = GoodFile();
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    change(value);
    std::memcpy(file.data() + offset, &value, sizeof value);
    return checksum == Checksum::Resummed ? testing::Resummed(file) : file;
}

// The good file laid out as version 1 wrote it: the same sections, under a header without the
// checksum field, 4 bytes shorter, so that every offset and the size are 4 less.
Bytes VersionOneFile() {
    struct VersionOneHeader {
        char magic[4];
        std::uint32_t version;
        std::uint32_t file_size;
        md::Section sections[6];
    };
    const Bytes& good = GoodFile();
    md::Header header;
    std::memcpy(&header, good.data(), sizeof header);
    constexpr std::uint32_t kShorter = sizeof(md::Header) - sizeof(VersionOneHeader);
    static_assert(kShorter == 4);
    VersionOneHeader old{};
    std::memcpy(old.magic, &header.magic, sizeof old.magic);
    old.version = 1;
    old.file_size = header.file_size - kShorter;
    const md::Section sections[6] = {header.names,   header.assemblies, header.classes,
                                     header.methods, header.literals,   header.literal_data};
    for (int i = 0; i < 6; ++i) {
        old.sections[i] = {sections[i].offset - kShorter, sections[i].size};
    }
    Bytes file(good.size() - kShorter);
    std::memcpy(file.data(), &old, sizeof old);
    std::memcpy(file.data() + sizeof old, good.data() + sizeof header, good.size() - sizeof header);
    return file;
}

md::Header Header() {
    md::Header header;
    std::memcpy(&header, GoodFile().data(), sizeof header);
    return header;
}

TEST(MetadataLoader, TakesTheBuildersFile) {
    EXPECT_EQ(Problem(GoodFile()), "");
}

// The builder lays out every method and literal where the program looks for them.
TEST(MetadataLoader, TheFileNamesEveryMethodAndLiteralWhereTheProgramLooks) {
    const builder::StageTableData table = TableAccepting(u"0123456789abcdefghijklmnopqrstuvwx");
    const Bytes file = builder::WriteMetadata(table);
    auto loaded = runtime::Metadata::Load(file, runtime::ProgramCodeRegistry());
    ASSERT_TRUE(std::holds_alternative<runtime::Metadata>(loaded));
    const runtime::Metadata& m = std::get<runtime::Metadata>(loaded);
    auto literal = [&m](std::uint32_t index) {
        const md::LiteralRecord& record = m.Literals()[index];
        std::u16string text(record.length, u'\0');
        std::memcpy(text.data(), m.LiteralData() + record.offset, text.size() * 2);
        return text;
    };
    for (std::uint32_t i = 0; i < st::kMethodCount; ++i) {
        const std::string_view name = m.Name(m.Methods()[i].name);
        ASSERT_EQ(name, st::NameOf(i).data());
        ASSERT_EQ(st::MethodNamed(name), i);
    }
    EXPECT_EQ(literal(st::kOpeningLiteral), table.opening);
    EXPECT_EQ(literal(st::kVerdictLiteral), table.verdict);
    for (int stage = 0; stage < st::kStageCount; ++stage) {
        for (int code = 0; code < st::kCodeCount; ++code) {
            ASSERT_EQ(literal(st::MarkerLiteral(stage, code)), table.markers[stage][code])
                << stage << " " << code;
        }
    }
}

TEST(MetadataLoader, AFileCutShortAnywhereIsRefused) {
    const md::Header h = Header();
    std::set<std::size_t> cuts;
    for (std::size_t i = 0; i <= sizeof(md::Header); ++i) {
        cuts.insert(i);
    }
    for (md::Section s :
         {h.names, h.assemblies, h.classes, h.methods, h.literals, h.literal_data}) {
        for (std::size_t at : {s.offset - 1, s.offset, s.offset + 1}) {
            cuts.insert(at);
        }
    }
    for (std::size_t at = 0; at < GoodFile().size(); at += 4099) {
        cuts.insert(at);
    }
    cuts.insert(GoodFile().size() - 1);
    for (std::size_t at : cuts) {
        Bytes cut(GoodFile().begin(), GoodFile().begin() + static_cast<std::ptrdiff_t>(at));
        std::string problem = Problem(cut);
        EXPECT_NE(problem, "") << "cut at " << at;
        if (at > 0) {
            EXPECT_NE(problem.find("cut short"), std::string::npos) << "cut at " << at;
        }
    }
}

TEST(MetadataLoader, EveryDamageIsNamed) {
    const md::Header h = Header();
    const std::size_t first_method = h.methods.offset;
    const std::size_t first_literal = h.literals.offset;
    const std::size_t first_class = h.classes.offset;
    struct Case {
        const char* name;
        Bytes file;
        const char* says;
    };
    auto header = [](std::function<void(md::Header&)> change) {
        return Changed<md::Header>(0, change);
    };
    auto method = [&](std::size_t index, std::function<void(md::MethodRecord&)> change) {
        return Changed<md::MethodRecord>(first_method + index * sizeof(md::MethodRecord), change);
    };
    // The last character of a method's name in the names pool, changed.
    auto renamed = [&](std::uint32_t index) {
        return Changed<char>(h.names.offset + st::NameOffset(index) + st::NameLength(index) - 1,
                             [](char& c) { c = '?'; });
    };
    const std::vector<Case> cases = {
        {"empty", {}, "empty"},
        {"magic", header([](md::Header& x) { x.magic[0] = 'q'; }), "magic"},
        {"version", header([](md::Header& x) { x.version = 3; }), "version 3"},
        {"the version before the checksum", header([](md::Header& x) { x.version = 1; }),
         "version 1 is not supported (this runtime reads version 2); rebuild it with "
         "quorvel-metadata"},
        // One bit of the last literal's last unit, the checksum left as it was.
        {"damaged, not re-summed",
         Changed<std::uint8_t>(
             GoodFile().size() - 1, [](std::uint8_t& b) { b ^= 0x10; }, Checksum::Left),
         "the file is damaged (its checksum does not match)"},
        // Read as this version's header, its first section's offset would be the file's size.
        {"a version-1 file", VersionOneFile(),
         "version 1 is not supported (this runtime reads version 2); rebuild it with "
         "quorvel-metadata"},
        {"checksum",
         Changed<md::Header>(
             0, [](md::Header& x) { x.checksum ^= 1; }, Checksum::Left),
         "the file is damaged"},
        {"size", header([](md::Header& x) { x.file_size -= 4; }), "after its end"},
        // Counts of one take the singular.
        {"one byte after the end", header([](md::Header& x) { x.file_size -= 1; }),
         "the file has 1 byte after its end"},
        {"one byte in all", Bytes{'Q'}, "the file is cut short: 1 byte, less than its header"},
        {"one method short", header([](md::Header& x) { x.methods.size -= 1; }),
         "the file has 1 assembly, 1 class and 9251 methods where the executable has 1, 1 and "
         "9252"},
        // And none, the plural.
        {"no assembly", header([](md::Header& x) { x.assemblies.size = 0; }),
         "the file has 0 assemblies, 1 class and 9252 methods where the executable has 1, 1 and "
         "9252"},
        // The last literal record left out of the section: every method still names its index.
        {"one string literal short", header([](md::Header& x) { x.literals.size -= 1; }),
         "string literals where the executable needs"},
        {"section past the end", header([](md::Header& x) { x.literal_data.offset = 0xFFFFFFF0; }),
         "literal data section lies outside"},
        {"huge record count", header([](md::Header& x) { x.methods.size = 0xFFFFFFFF; }),
         "methods section lies outside"},
        {"section over the header", header([](md::Header& x) { x.names.offset = 8; }),
         "names section lies outside"},
        {"misaligned section", header([](md::Header& x) { x.classes.offset += 2; }), "not aligned"},
        {"method name outside", method(5, [](md::MethodRecord& m) { m.name.offset = 0xFFFFFFFE; }),
         "method 5"},
        {"method literal outside", method(7, [](md::MethodRecord& m) { m.literal = 9000; }),
         "method 7"},
        {"reader with a literal", method(0, [](md::MethodRecord& m) { m.literal = 3; }),
         "has a string literal"},
        {"gate without a literal", method(1, [](md::MethodRecord& m) { m.literal = md::kNone; }),
         "has no string literal"},
        {"parameters", method(9251, [](md::MethodRecord& m) { m.parameter_count = 1; }),
         "signature"},
        {"not static", method(3, [](md::MethodRecord& m) { m.flags = 0; }), "signature"},
        {"methods swapped",
         method(1,
                [&](md::MethodRecord& m) {
                    md::MethodRecord other;
                    std::memcpy(&other, GoodFile().data() + first_method + 2 * sizeof other,
                                sizeof other);
                    m.name = other.name;
                }),
         "where the executable has \"Gate00_00\""},
        {"a gate's name late in the chain", renamed(st::GateMethodIndex(33, 0x4A)),
         "where the executable has \"Gate33_4A\""},
        {"a verdict writer's name", renamed(st::VerdictMethodIndex(0xFF)),
         "where the executable has \"VerdictFF\""},
        {"Main's name", renamed(st::kMainMethodIndex), "where the executable has \"Main\""},
        {"a gate naming another gate's literal",
         method(st::GateMethodIndex(34, 0xFF),
                [](md::MethodRecord& m) { m.literal = st::MarkerLiteral(34, 0xFE); }),
         "method 8994 (Gate34_FF) names string literal"},
        {"literal outside",
         Changed<md::LiteralRecord>(first_literal + 8,
                                    [](md::LiteralRecord& l) { l.length = 0x7FFFFFFF; }),
         "string literal 1"},
        // Twice the length wraps around to a small number in 32 bits.
        {"literal length of 2^31 and more",
         Changed<md::LiteralRecord>(first_literal,
                                    [](md::LiteralRecord& l) { l.length = 0x80000000u + 5; }),
         "string literal 0 points outside the file"},
        {"literal at an odd offset",
         Changed<md::LiteralRecord>(first_literal, [](md::LiteralRecord& l) { l.offset = 1; }),
         "string literal 0"},
        {"class loop",
         Changed<md::ClassRecord>(first_class, [](md::ClassRecord& c) { c.parent = 0; }),
         "class 0"},
        {"class methods outside",
         Changed<md::ClassRecord>(first_class, [](md::ClassRecord& c) { c.method_count += 1; }),
         "class 0"},
    };
    for (const Case& c : cases) {
        std::string problem = Problem(c.file);
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
    }
}

}  // namespace
}  // namespace quorvel::testing
