// Start-up as a deployer meets it: the metadata file missing, unreadable or damaged, arguments,
// working folders, and standard streams that are closed or fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "runtime/vm/metadata_format.h"
#include "tests/e2e/stage_tables.h"

namespace quorvel::testing {
namespace {

namespace md = runtime::metadata;

// Copies the first sizeof(Header) bytes of a metadata file into a Header, so the file must be at
// least that long; every caller passes a complete file built by MetadataFor.
md::Header HeaderOf(const std::string& file) {
    md::Header header;
    std::memcpy(&header, file.data(), sizeof header);
    return header;
}

// Overwrites only the leading sizeof(Header) bytes of a copy of the file and leaves every byte
// after the header as it was.
std::string WithHeader(std::string file, const md::Header& header) {
    std::memcpy(file.data(), &header, sizeof header);
    return file;
}

// The runtime's line for a metadata file that it cannot open, with the path as the program names
// it.
std::string CouldNotOpen(const Deployment& deployment) {
    // The expected text is the whole output, ending in one newline, so the tests compare it with
    // EXPECT_EQ rather than as a prefix.
    return "[libil2cpp] ERROR: Could not open " +
           Deployment::ProgramsName(deployment.MetadataPath()) + "\n";
}

// A missing file and a folder standing in its place must both give this same single line and exit
// code 1.
TEST(StartUp, MissingMetadataFileIsReportedWithItsFullPath) {
    Deployment deployment = Deployment::WithoutMetadata();
    RunResult result = deployment.Run(kAnswer + "!");
    EXPECT_EQ(result.output, CouldNotOpen(deployment));
    EXPECT_EQ(result.exit_code, 1);

    // Here the metadata path exists but names a folder, and the run must still report it exactly
    // as it reports a file that is not there.
    Deployment folder = Deployment::WithoutMetadata();
    std::filesystem::create_directories(folder.MetadataPath());
    result = folder.Run(kAnswer + "!");
    EXPECT_EQ(result.output, CouldNotOpen(folder));
    EXPECT_EQ(result.exit_code, 1);
}

TEST(StartUp, DamagedMetadataStopsWithOneLineSayingWhatIsWrong) {
    const std::string good = MetadataFor(Table());
    // The header is read once from the good file, and each call of `with` below changes a fresh
    // copy of it, so no case inherits another case's change.
    const md::Header header = HeaderOf(good);
    // Each damaged field comes with a checksum that fits, so that the check of the field speaks.
    auto with = [&](auto change) {
        md::Header h = header;
        change(h);
        return Resummed(WithHeader(good, h));
    };
    // The last "Main" in the file gets its first letter replaced by 'X' and the checksum is
    // recomputed, so every check passes except the comparison with the executable's method names.
    std::string renamed = good;
    std::size_t main_name = renamed.rfind("Main");
    renamed[main_name] = 'X';
    renamed = Resummed(renamed);
    // Bit 2 of the middle byte is flipped and the checksum is left alone, so the checksum message
    // is the one this case expects.
    std::string flipped = good;
    flipped[flipped.size() / 2] ^= 0x04;

    struct Case {
        const char* name;
        std::string file;
        const char* says;
    };
    // Each `says` is a fragment searched for in the output, except in the version 1 case, which
    // pins the whole sentence with its advice to rebuild.
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"cut inside the header", good.substr(0, 30), "cut short"},
        {"cut in the middle", good.substr(0, good.size() / 2), "cut short"},
        {"one byte short", good.substr(0, good.size() - 1), "cut short"},
        {"bytes after its end", good + "extra", "after its end"},
        {"wrong magic", "XXXX" + good.substr(4), "magic"},
        {"wrong version", with([](md::Header& h) { h.version = 7; }), "version 7"},
        {"the version before the checksum", with([](md::Header& h) { h.version = 1; }),
         "version 1 is not supported (this runtime reads version 2); rebuild it with "
         "quorvel-metadata"},
        {"one bit flipped", flipped, "the file is damaged (its checksum does not match)"},
        {"section outside the file", with([](md::Header& h) { h.methods.size += 100000; }),
         "outside the file"},
        {"literal offset outside the file", with([](md::Header& h) { h.literal_data.size = 2; }),
         "outside the file"},
        {"methods not the executable's", renamed, "where the executable has \"Main\""},
    };
    // Every case must give a line that starts with the prefix naming the path, contains its
    // fragment, has its only newline as its last byte, and ends by exit code 1 with no signal.
    for (const Case& c : cases) {
        Deployment deployment = Deployment::WithMetadata(c.file);
        RunResult result = deployment.Run(kAnswer + "!");
        std::string prefix = "[libil2cpp] ERROR: Invalid metadata file " +
                             Deployment::ProgramsName(deployment.MetadataPath()) + ": ";
        // rfind(prefix, 0) returns 0 only when the output begins with the prefix.
        EXPECT_EQ(result.output.rfind(prefix, 0), 0u) << c.name << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.name << ": " << result.output;
        // The first newline must be the last byte, so the output is exactly one terminated line.
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << c.name;
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_TRUE(EndedCleanly(result)) << c.name << "\n" << result.errors;
    }
}

// Nothing the runtime writes can end the process by a signal, so a start-up that fails ends with
// exit code 1 whether or not its line gets out.
TEST(StartUp, FailedStartUpEndsWithOneWhereverItsLineGoes) {
    // Half the good file serves as the damaged metadata, which the previous test shows is reported
    // as cut short.
    const std::string good = MetadataFor(Table());
    struct Deployed {
        const char* name;
        Deployment deployment;
    };
    const std::vector<Deployed> deployments = {
        {"metadata missing", Deployment::WithoutMetadata()},
        {"metadata damaged", Deployment::WithMetadata(good.substr(0, good.size() / 2))},
    };
    struct Output {
        const char* name;
        OutputKind kind;
    };
    const std::vector<Output> outputs = {
        {"a pipe whose reader has gone", OutputKind::ReaderGone},
        {"closed", OutputKind::Closed},
        {"/dev/full", OutputKind::Full},
    };
    // Two failing start-ups, each run against three outputs that cannot be written, make six runs,
    // each bounded by a 20-second timeout.
    for (const Deployed& d : deployments) {
        for (const Output& o : outputs) {
            RunOptions options;
            options.input = kAnswer + "!";
            options.output_kind = o.kind;
            options.timeout_seconds = 20;
            RunResult result = d.deployment.Run(options);
            // On failure the message shows result.signal, so a run ended by a signal is told apart
            // from one that ended with the wrong exit code.
            EXPECT_TRUE(EndedCleanly(result))
                << d.name << ", " << o.name << ": signal " << result.signal << "\n"
                << result.errors;
            EXPECT_EQ(result.exit_code, 1) << d.name << ", " << o.name;
        }
    }
}

// A write past the file-size limit fails like any other (the system would otherwise end the
// process by SIGXFSZ): the run ends as it would with output it cannot write at all.
TEST(StartUp, OutputPastTheFileSizeLimitEndsTheRunWithoutASignal) {
    // Under Wine the test is skipped, for the reasons given in the skip message.
    if (IsUnderWine()) {
        GTEST_SKIP() << "the limit would hold for Wine's own files as well, and Windows has no "
                        "such signal";
    }
    struct Case {
        const char* name;
        Deployment deployment;
        std::string output;
        int exit_code;
    };
    // With an 8-byte limit, a run that starts is expected to give the first 8 bytes of its opening
    // line and exit 0, while a start-up that fails gives the first 8 bytes of its error line,
    // "[libil2c", and exits 1.
    const std::vector<Case> cases = {
        {"a run that starts", Deployment::FromStageTable(Table()), OpeningOnly().substr(0, 8), 0},
        {"a start-up that fails", Deployment::WithoutMetadata(), "[libil2c", 1},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.input = kAnswer + "!";
        // The limit of 8 matches the length of both expected outputs, so a write that goes past it
        // happens in both cases.
        options.file_size_limit = 8;
        options.timeout_seconds = 20;
        RunResult result = c.deployment.Run(options);
        EXPECT_TRUE(EndedCleanly(result)) << c.name << ": signal " << result.signal << "\n"
                                          << result.errors;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
    }
}

// Three argument lists (none, "--help", and three including one with a space and one empty) run in
// three working folders (the empty string, a temporary folder and "/"), making nine runs that must
// each give both lines and exit 0.
TEST(StartUp, ArgumentsAndTheWorkingFolderChangeNothing) {
    Deployment deployment = Deployment::FromStageTable(Table());
    TemporaryFolder elsewhere;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--help"}, {"a", "b c", ""}}) {
        for (const std::string& folder : {std::string(), elsewhere.Path(), std::string("/")}) {
            RunOptions options;
            options.input = kAnswer + "!";
            options.arguments = arguments;
            options.working_directory = folder;
            RunResult result = deployment.Run(options);
            EXPECT_EQ(result.output, WithVerdict())
                << arguments.size() << " arguments in " << folder;
            EXPECT_EQ(result.exit_code, 0);
        }
    }
}

TEST(StartUp, FindsItsMetadataInAFolderWithSpacesAndLettersBeyondAscii) {
    // The folder name holds spaces and letters beyond ASCII, so both finding the file and naming
    // its path in the error line go through that name.
    Deployment deployment = Deployment::FromStageTable(Table(), "Quorvel Prüfung – Ærø 試験");
    RunResult result = deployment.Run(kAnswer + "!");
    EXPECT_EQ(result.output, WithVerdict());
    EXPECT_EQ(result.exit_code, 0);

    // Removing the metadata afterwards checks that the error line reproduces the same non-ASCII
    // path exactly as ProgramsName gives it.
    std::filesystem::remove(deployment.MetadataPath());
    result = deployment.Run(kAnswer + "!");
    EXPECT_EQ(result.output, CouldNotOpen(deployment));
    EXPECT_EQ(result.exit_code, 1);
}

// A run that has started ends with 0 even when its output is closed, has no reader or goes to
// /dev/full, unlike a failed start-up, which ends with 1.
TEST(StartUp, StandardOutputThatCannotBeWrittenStillEndsWithZero) {
    Deployment deployment = Deployment::FromStageTable(Table());
    for (OutputKind kind : {OutputKind::Closed, OutputKind::ReaderGone, OutputKind::Full}) {
        RunOptions options;
        options.input = kAnswer + "!";
        options.output_kind = kind;
        RunResult result = deployment.Run(options);
        EXPECT_TRUE(EndedCleanly(result)) << static_cast<int>(kind) << "\n" << result.errors;
        EXPECT_EQ(result.exit_code, 0) << static_cast<int>(kind);
    }
}

// The output file already holds a line, and the run's lines must come after it rather than replace
// it.
TEST(StartUp, OutputAppendedToAFileFollowsWhatItHeld) {
    Deployment deployment = Deployment::FromStageTable(Table());
    RunOptions options;
    options.input = kAnswer + "!";
    options.output_kind = OutputKind::Appended;
    options.existing_output = "earlier line\n";
    RunResult result = deployment.Run(options);
    EXPECT_EQ(result.output, "earlier line\n" + WithVerdict());
    EXPECT_EQ(result.exit_code, 0);
}

// The metadata file's place holding something that cannot be read as one.
TEST(HostileSurroundings, MetadataThatCannotBeOpenedIsReportedAsSuch) {
    namespace fs = std::filesystem;
    // without_privileges is set only for the permission case, since a privileged user could read
    // the file whatever its mode.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool without_privileges;
    };
    std::vector<Case> cases = {
        {"a folder", [](const std::string& path) { fs::create_directories(path); }, false},
        {"a loop of symbolic links",
         [](const std::string& path) {
             // The two links point at each other, so resolving either one never reaches a file.
             fs::create_symlink(path + ".other", path);
             fs::create_symlink(path, path + ".other");
         },
         false},
        {"a symbolic link to nothing",
         [](const std::string& path) { fs::create_symlink(path + ".gone", path); }, false},
        {"a named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
         false},
    };
    // Wine runs only for the user its prefix belongs to, the one running the tests.
    if (!IsUnderWine()) {
        cases.push_back({"a file without read permission",
                         [](const std::string& path) {
                             WriteFile(path, MetadataFor(Table()));
                             // The file holds valid metadata, so the missing read permission is
                             // the only obstacle.
                             fs::permissions(path, fs::perms::none);
                         },
                         true});
    }
    for (const Case& c : cases) {
        Deployment deployment = Deployment::WithoutMetadata();
        // The parent folder is created first, because WithoutMetadata leaves nothing at or above
        // the metadata path that these entries could sit in.
        fs::create_directories(fs::path(deployment.MetadataPath()).parent_path());
        c.make(deployment.MetadataPath());
        // Let the unprivileged user reach the folder, so that only the file stands in the way.
        for (fs::path folder = fs::path(deployment.MetadataPath()).parent_path();
             folder.string().size() >= deployment.Folder().size(); folder = folder.parent_path()) {
            // The loop walks up from the metadata's folder while its path is no shorter than the
            // deployment folder, so every folder up to and including the deployment folder gets
            // mode 0755 (owner 7, group 5, others 5).
            fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        }
        RunOptions options;
        options.input = kAnswer + "!";
        options.without_privileges = c.without_privileges;
        options.timeout_seconds = 20;
        RunResult result = deployment.Run(options);
        EXPECT_TRUE(EndedCleanly(result)) << c.name << "\n" << result.errors;
        EXPECT_EQ(result.output, CouldNotOpen(deployment)) << c.name;
        EXPECT_EQ(result.exit_code, 1) << c.name;
    }
}

// A parent may hand over a pipe in non-blocking mode: a read that finds nothing there yet, or a
// write that finds no room, waits instead of failing. (Under Wine such a pipe reaches the program
// as a Windows pipe in wait mode, since Wine does the waiting; the Windows build's own waiting,
// for a pipe in no-wait mode, is tested in process.)
TEST(HostileSurroundings, NonBlockingInputThatArrivesInTwoParts) {
    // In both cases the first 10 units arrive before the pause: either the rest of the answer
    // follows it, or the input is only 10 characters long and ends.
    Deployment deployment = Deployment::FromStageTable(Table());
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // When the input is cut short at 10 characters, the run stops at stage 11 with only the
    // opening line and still exits 0.
    const std::vector<Case> cases = {
        {"the whole answer", kAnswer + "!", WithVerdict()},
        {"the answer cut short, the end after the pause", kAnswer.substr(0, 10), OpeningOnly()},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.input_kind = InputKind::NonBlockingPipe;
        options.input = c.input;
        options.input_before_pause = 10;
        options.timeout_seconds = 20;
        RunResult result = deployment.Run(options);
        EXPECT_TRUE(EndedCleanly(result)) << c.name << "\n" << result.errors;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.exit_code, 0) << c.name;
    }
}

// The pipe starts full, and the run must give exactly both lines with filling_intact true.
TEST(HostileSurroundings, NonBlockingOutputThatIsFullAtFirst) {
    Deployment deployment = Deployment::FromStageTable(Table());
    RunOptions options;
    options.input = kAnswer + "!";
    options.output_kind = OutputKind::FullNonBlockingPipe;
    options.timeout_seconds = 20;
    RunResult result = deployment.Run(options);
    EXPECT_TRUE(EndedCleanly(result)) << result.errors;
    EXPECT_TRUE(result.filling_intact);
    EXPECT_EQ(result.output, WithVerdict());
    EXPECT_EQ(result.exit_code, 0);

    // The reader goes away while the program waits for room: the wait ends in a failed write.
    options.output_kind = OutputKind::FullNonBlockingPipeReaderLeaves;
    // Only a clean end and exit code 0 are checked here, because the lines have nowhere to go once
    // the reader has left.
    result = deployment.Run(options);
    EXPECT_TRUE(EndedCleanly(result)) << "reader leaves: signal " << result.signal << "\n"
                                      << result.errors;
    EXPECT_EQ(result.exit_code, 0) << "reader leaves";
}

TEST(HostileSurroundings, StandardInputClosedEmptyOrEndless) {
    // Builds one line per stage from "stage 01: 00" to "stage 34: 00"; for example, stage 7 gives
    // "stage 07: 00\n".
    std::string every_stage_accepts_nul;
    for (int stage = 1; stage <= 34; ++stage) {
        every_stage_accepts_nul +=
            "stage " + std::string(stage < 10 ? "0" : "") + std::to_string(stage) + ": 00\n";
    }
    Deployment answer = Deployment::FromStageTable(Table());
    // With the extra lines, endless input reaches the verdict, while the plain answer table
    // rejects it at stage 01.
    Deployment nul = Deployment::FromStageTable(Table(every_stage_accepts_nul));
    struct Case {
        const char* name;
        // Case holds a reference, which is valid because `answer` and `nul` outlive the loop.
        const Deployment& deployment;
        InputKind input;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"closed", answer, InputKind::Closed, OpeningOnly()},
        {"empty", answer, InputKind::Empty, OpeningOnly()},
        {"endless, rejected at once", answer, InputKind::Endless, OpeningOnly()},
        {"endless, every character accepted", nul, InputKind::Endless, WithVerdict()},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.input_kind = c.input;
        options.timeout_seconds = 20;
        RunResult result = c.deployment.Run(options);
        EXPECT_TRUE(EndedCleanly(result)) << c.name << "\n" << result.errors;
        EXPECT_EQ(result.output, c.output) << c.name;
        EXPECT_EQ(result.exit_code, 0) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::testing
