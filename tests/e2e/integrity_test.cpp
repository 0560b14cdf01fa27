// A metadata file damaged anywhere is refused before the program runs, and the program finds its
// metadata where /proc cannot tell it its own path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "runtime/vm/metadata_format.h"
#include "tests/e2e/stage_tables.h"

namespace quorvel::testing {
namespace {

namespace md = runtime::metadata;

// Offsets spread over every region of the file: the whole header; the first, middle and last byte
// of every section and the byte before it; the last byte of the file; and random ones between.
std::set<std::size_t> OffsetsAcross(const std::string& file) {
    md::Header header;
    std::memcpy(&header, file.data(), sizeof header);
    std::set<std::size_t> offsets;
    for (std::size_t at = 0; at < sizeof header; ++at) {
        offsets.insert(at);
    }
    const std::pair<md::Section, std::size_t> sections[] = {
        {header.names, 1},
        {header.assemblies, sizeof(md::AssemblyRecord)},
        {header.classes, sizeof(md::ClassRecord)},
        {header.methods, sizeof(md::MethodRecord)},
        {header.literals, sizeof(md::LiteralRecord)},
        {header.literal_data, 1},
    };
    for (const auto& [section, record_size] : sections) {
        const std::size_t bytes = section.size * record_size;
        offsets.insert(section.offset - 1);
        offsets.insert(section.offset);
        offsets.insert(section.offset + bytes / 2);
        offsets.insert(section.offset + bytes - 1);
    }
    std::mt19937 random(13);
    for (int i = 0; i < 100; ++i) {
        offsets.insert(random() % file.size());
    }
    offsets.insert(file.size() - 1);
    return offsets;
}

// One bit flipped anywhere in a deployment's file: the run stops at start-up with one line that
// says the file is invalid, and nothing of the program runs. Past the fixed fields that come
// before the checksum's check (magic, version, size), the line says the file is damaged.
TEST(Integrity, EveryFlippedBitIsRefusedBeforeTheProgramRuns) {
    const std::string good = MetadataFor(Table());
    Deployment deployment = Deployment::WithMetadata(good);
    RunResult result = deployment.Run(kAnswer + "!");
    ASSERT_EQ(result.output, WithVerdict());

    std::set<std::size_t> offsets = OffsetsAcross(good);
    if (IsUnderWine()) {
        // A run under Wine takes a hundred times as long: a few offsets, one of each kind.
        md::Header header;
        std::memcpy(&header, good.data(), sizeof header);
        offsets = {offsetof(md::Header, checksum), header.names.offset + 3u,
                   header.methods.offset + 100u, header.literal_data.offset + 1001u,
                   good.size() - 1};
    }
    const std::string prefix = "[libil2cpp] ERROR: Invalid metadata file " +
                               Deployment::ProgramsName(deployment.MetadataPath()) + ": ";
    const std::string damaged = prefix + "the file is damaged (its checksum does not match)\n";
    for (std::size_t at : offsets) {
        std::string file = good;
        const int bit = static_cast<int>(at * 5 % 8);
        file[at] = static_cast<char>(file[at] ^ (1 << bit));
        WriteFile(deployment.MetadataPath(), file);
        result = deployment.Run(kAnswer + "!");
        const bool fixed_field =
            at < offsetof(md::Header, checksum) ||
            (at >= offsetof(md::Header, file_size) &&
             at < offsetof(md::Header, file_size) + sizeof(md::Header{}.file_size));
        if (fixed_field) {
            EXPECT_EQ(result.output.rfind(prefix, 0), 0u) << "byte " << at << ": " << result.output;
            EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << "byte " << at;
        } else {
            EXPECT_EQ(result.output, damaged) << "byte " << at << ", bit " << bit;
        }
        EXPECT_EQ(result.exit_code, 1) << "byte " << at;
        EXPECT_TRUE(EndedCleanly(result)) << "byte " << at << "\n" << result.errors;
    }
}

// AddressSanitizer finds the stack's bounds in /proc and, without it, reports errors of its own: a
// build with it has no tests without /proc. GCC says it is there by a macro, Clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_ADDRESS_SANITIZER
#endif
#endif
#if !defined(QUORVEL_ADDRESS_SANITIZER)

// Whether this machine lets a test take /proc away in a mount namespace of its own.
bool CanRunWithoutProc() {
    return std::system(
               "unshare -m sh -c 'umount -l /proc && ! test -e /proc/self/exe' "
               ">/dev/null 2>&1") == 0;
}

// Runs the program as `started_as` (from `folder` when given) with /proc unmounted.
RunResult RunWithoutProc(const std::string& started_as, const std::string& folder = "") {
    RunOptions options;
    options.input = kAnswer + "!";
    options.working_directory = folder;
    options.timeout_seconds = 20;
    return Run({"unshare", "-m", "sh", "-c", "umount -l /proc && exec \"$0\""}, started_as,
               options);
}

// In a chroot, a minimal container or a namespace without /proc the program finds its own path
// from the one it was started with, absolute or relative, through symbolic links as well.
TEST(WithoutProc, TheProgramStartsAndFindsItsMetadata) {
    if (IsUnderWine()) {
        GTEST_SKIP() << "only Linux has /proc";
    }
    if (!CanRunWithoutProc()) {
        GTEST_SKIP() << "this machine does not let a test unmount /proc in a mount namespace "
                        "(unshare -m needs root or user namespaces)";
    }
    namespace fs = std::filesystem;
    Deployment deployment = Deployment::FromStageTable(Table());
    const std::string program = deployment.ProgramPath();
    const std::string name = fs::path(program).filename().string();
    TemporaryFolder elsewhere;
    const std::string link = elsewhere.Path() + "/linked";
    fs::create_symlink(program, link);

    struct Case {
        const char* name;
        std::string started_as;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"by its full path", program, ""},
        {"by a path relative to the starting folder", "./" + name, deployment.Folder()},
        {"from a folder above", fs::path(deployment.Folder()).filename().string() + "/" + name,
         fs::path(deployment.Folder()).parent_path().string()},
        {"through a symbolic link", link, ""},
    };
    for (const Case& c : cases) {
        RunResult result = RunWithoutProc(c.started_as, c.folder);
        EXPECT_EQ(result.output, WithVerdict()) << c.name << "\n" << result.errors;
        EXPECT_EQ(result.exit_code, 0) << c.name << "\n" << result.errors;
    }

    // The missing file's line still names its full path.
    fs::remove(deployment.MetadataPath());
    for (const Case& c : cases) {
        RunResult result = RunWithoutProc(c.started_as, c.folder);
        EXPECT_EQ(result.output,
                  "[libil2cpp] ERROR: Could not open " + deployment.MetadataPath() + "\n")
            << c.name << "\n"
            << result.errors;
        EXPECT_EQ(result.exit_code, 1) << c.name;
    }
}

#endif  // !defined(QUORVEL_ADDRESS_SANITIZER)

}  // namespace
}  // namespace quorvel::testing
