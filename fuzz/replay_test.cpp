// Runs every fuzz target over its committed seeds and over every case the fuzzers have found, so
// that each build checks them again; plus whole metadata files made here, too large to commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "runtime/vm/checksum.h"
#include "runtime/vm/metadata_format.h"
#include "stages/stage_table.h"
#include "tests/support/files.h"

namespace quorvel::fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A folder of the source tree, as the build gave it. A Windows build runs under Wine, which shows
// the host's root folder as drive Z:.
fs::path SourceFolder(std::string path) {
#ifdef _WIN32
    if (path.starts_with('/')) {
        path = "Z:" + path;
    }
#endif
    return fs::path(path);
}

Bytes ReadBytes(const fs::path& path) {
    const std::string bytes = testing::ReadFile(path.string());
    return {bytes.begin(), bytes.end()};
}

// The inputs kept in a folder, in name order; its notes (README.md, hidden files) are not inputs.
std::vector<fs::path> InputsIn(const fs::path& folder) {
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with('.') && name != "README.md") {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Runs a target on an input and says whether the input got past the first checks.
using Runner = bool (*)(const std::uint8_t*, std::size_t);

struct Target {
    const char* name;
    Runner run;
    const char* corpus;
    const char* regressions;
};

const Target kTargets[] = {
    {"metadata_loader", &FuzzMetadataLoader, QUORVEL_FUZZ_CORPUS "/metadata_loader",
     QUORVEL_FUZZ_REGRESSIONS "/metadata_loader"},
    {"stage_table", &FuzzStageTable, QUORVEL_FUZZ_CORPUS "/stage_table",
     QUORVEL_FUZZ_REGRESSIONS "/stage_table"},
    {"console_reader",
     [](const std::uint8_t* data, std::size_t size) {
         FuzzConsoleReader(data, size);
         return true;
     },
     QUORVEL_FUZZ_CORPUS "/console_reader", QUORVEL_FUZZ_REGRESSIONS "/console_reader"},
};

// Test names and messages show a target by its name.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class Replay : public ::testing::TestWithParam<Target> {};

TEST_P(Replay, EverySeedAndFoundCaseHolds) {
    const Target& target = GetParam();
    const fs::path corpus = SourceFolder(target.corpus);
    const fs::path regressions = SourceFolder(target.regressions);
    ASSERT_TRUE(fs::is_directory(regressions)) << regressions;
    const std::vector<fs::path> seeds = InputsIn(corpus);
    ASSERT_FALSE(seeds.empty()) << "no seeds in " << corpus;

    std::vector<fs::path> inputs = seeds;
    for (const fs::path& found : InputsIn(regressions)) {
        inputs.push_back(found);
    }
    for (const fs::path& input : inputs) {
        // A broken property ends the process: this line tells which input did it.
        std::fprintf(stderr, "%s: %s\n", target.name, input.string().c_str());
        const Bytes bytes = ReadBytes(input);
        target.run(bytes.data(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& param) {
                             return std::string(param.param.name);
                         });

// The stage-table seeds reach past the parser, and also stop at it.
TEST(StageTableSeeds, SomeAreTakenAndSomeRefused) {
    int taken = 0;
    int refused = 0;
    for (const fs::path& input : InputsIn(SourceFolder(QUORVEL_FUZZ_CORPUS "/stage_table"))) {
        const Bytes bytes = ReadBytes(input);
        ++(FuzzStageTable(bytes.data(), bytes.size()) ? taken : refused);
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

// A seed of this format's version is damaged, where it is, past the checksum's check: its
// checksum fits, so that it reaches the check it was made for.
TEST(MetadataLoaderSeeds, SeedsOfThisVersionCarryAChecksumThatFits) {
    namespace md = runtime::metadata;
    for (const char* folder :
         {QUORVEL_FUZZ_CORPUS "/metadata_loader", QUORVEL_FUZZ_REGRESSIONS "/metadata_loader"}) {
        for (const fs::path& input : InputsIn(SourceFolder(folder))) {
            const Bytes bytes = ReadBytes(input);
            md::Header header;
            if (bytes.size() < sizeof header) {
                continue;
            }
            std::memcpy(&header, bytes.data(), sizeof header);
            if (header.magic == md::kMagic && header.version == md::kVersion) {
                EXPECT_EQ(header.checksum, md::FileChecksum(bytes)) << input;
            }
        }
    }
}

Bytes MetadataFor(const std::string& text) {
    const std::string bytes = testing::MetadataFor(text);
    return {bytes.begin(), bytes.end()};
}

// A whole file as the builder makes it is taken, bound and read; without its last byte it is
// refused.
TEST(MetadataLoaderSeeds, ABuiltFileIsTakenAndACutOneRefused) {
    const Bytes file = MetadataFor(
        "opening: Type the answer:\n"
        "verdict: Right.\n"
        "entry: accept\n"
        "answer: \xC3\xA9t\xC3\xA9-answer\n"
        "marker 05 41: \xF0\x9F\x94\x91 a key\n");
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(FuzzMetadataLoader(file.data(), file.size()));
    EXPECT_FALSE(FuzzMetadataLoader(file.data(), file.size() - 1));
}

// Every literal empty: the literal data is an empty section at the very end of the file.
TEST(MetadataLoaderSeeds, AFileOfEmptyLiteralsIsTaken) {
    std::string text = "opening:\nverdict:\nentry: reject\n";
    for (int stage = 0; stage < stages::kStageCount; ++stage) {
        for (int code = 0; code < stages::kCodeCount; ++code) {
            char line[32];
            std::snprintf(line, sizeof line, "marker %02d %02X:\n", stage, code);
            text += line;
        }
    }
    EXPECT_TRUE(FuzzStageTable(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    const Bytes file = MetadataFor(text);
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(FuzzMetadataLoader(file.data(), file.size()));
}

}  // namespace
}  // namespace quorvel::fuzz
