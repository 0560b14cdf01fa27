// Runs the built quorvel-metadata as a user would, each run within a time limit (POSIX hosts
// only).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tools/metadata_builder/metadata_writer.h"
#include "tools/metadata_builder/stage_table_parser.h"

namespace quorvel::builder {
namespace {

namespace fs = std::filesystem;

// 34 characters: one for each stage from 01 to 34, so that the chain can be passed.
const std::string kSecret = "Zq7SecretQ4wXk9Jv2Lm8Rt5Yb3Hn6Pc1D";
const std::string kTable = "opening: Hi\nverdict: Bye\nentry: accept\nanswer: " + kSecret + "\n";

using testing::ReadFile;
using testing::WriteFile;

class MetadataCli : public ::testing::Test {
  protected:
    using Run = testing::RunResult;

    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs the tool after the words of `launch` (a PID namespace, a preloaded library), if any.
    // A hang fails the test instead of holding up the suite.
    static Run RunToolUnder(const std::vector<std::string>& launch,
                            const std::vector<std::string>& arguments,
                            testing::RunOptions options = {}) {
        options.input_kind = testing::InputKind::Empty;
        options.arguments = arguments;
        options.timeout_seconds = 20;
        const Run run = testing::Run(launch, QUORVEL_METADATA_TOOL, options);
        EXPECT_FALSE(run.timed_out) << "still running after 20 s";
        return run;
    }
    // A run that no signal may end.
    static Run RunTool(const std::vector<std::string>& arguments,
                       testing::RunOptions options = {}) {
        const Run run = RunToolUnder({}, arguments, std::move(options));
        EXPECT_EQ(run.signal, 0);
        return run;
    }

    // The names in the work folder.
    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // One folder a test and a process, so that tests may run side by side.
    fs::path root_ = fs::temp_directory_path() /
                     ("quorvel-metadata-" +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      "-" + std::to_string(::getpid()));
    fs::path work_ = root_ / "work";  // only the files under test; the output streams go beside it
    fs::path table_ = work_ / "table.txt";
    fs::path output_ = work_ / "out.bin";
};

TEST_F(MetadataCli, WrongArgumentCountPrintsUsageAndExits2) {
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {table_.string()}, {table_.string(), output_.string(), "extra"}};
    for (const auto& arguments : argument_lists) {
        const Run run = RunTool(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.errors.rfind("usage: quorvel-metadata STAGE_TABLE OUTPUT", 0), 0u)
            << run.errors;
        EXPECT_EQ(run.output, "");
    }
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(MetadataCli, EmptyNameIsRefusedBeforeAnythingIsReadOrWritten) {
    WriteFile(table_, kTable);
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"", output_.string()},
         "quorvel-metadata: STAGE_TABLE is an empty name; give the path of the stage table to "
         "read\n"},
        {{table_.string(), ""},
         "quorvel-metadata: OUTPUT is an empty name; give the path of the metadata file to "
         "write\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        testing::RunOptions options;
        options.working_directory = work_.string();
        const Run run = RunTool(c.arguments, options);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.errors, c.error);
        EXPECT_EQ(WorkFiles(), std::set<std::string>{"table.txt"});
    }
}

TEST_F(MetadataCli, WritesWhatTheLibraryMakesAndPrintsNothing) {
    WriteFile(table_, kTable);
    WriteFile(output_, "an older file");
    const Run run = RunTool({table_.string(), output_.string()});
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");

    const auto parsed = ParseStageTable(kTable);
    ASSERT_TRUE(std::holds_alternative<StageTableData>(parsed));
    const std::vector<std::uint8_t> expected = WriteMetadata(std::get<StageTableData>(parsed));
    const std::string written = ReadFile(output_);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), expected);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"table.txt", "out.bin"}));
}

TEST_F(MetadataCli, WarnsOfTheFirstStageThatAcceptsNothingAndWritesTheFileAllTheSame) {
    const std::string head = "opening: Hi\nverdict: Bye\n";
    const std::string short_answer = kSecret.substr(0, kSecret.size() - 1);
    const std::string one_short = head + "entry: accept\nanswer: " + short_answer + "\n";
    char fifth[3];  // the fifth answer character, the only code that stage 05 accepts
    std::snprintf(fifth, sizeof fifth, "%02X", static_cast<unsigned char>(kSecret[4]));
    const std::string on_purpose =
        "('entry: reject' builds a deployment that refuses every input on purpose)";
    const std::string reopened =
        "(the table says 'entry: reject', but its 'marker 00 00' line "
        "opens the entry gate Gate00_00)";
    const struct {
        const char* name;
        std::string table;
        const char* warned_gate;  // what the warning blames ("stage 05"); nullptr: no warning
        std::string hint = {};    // how the warning ends
    } cases[] = {
        {"answer one character short", one_short, "stage 34 accepts no code", on_purpose},
        {"no answer", head + "entry: accept\n", "stage 01 accepts no code", on_purpose},
        {"a marker refuses stage 05's code", one_short + "marker 05 " + fifth + ": x\n",
         "stage 05 accepts no code", on_purpose},
        {"a stage line supplies the last stage", one_short + "stage 34: 41\n", nullptr},
        {"a marker supplies the last stage", one_short + "marker 34 41: 0123456789\n", nullptr},
        {"entry rejects", head + "entry: reject\nanswer: " + short_answer + "\n", nullptr},
        {"a marker refuses the entry", kTable + "marker 00 00: x\n",
         "the entry gate Gate00_00 refuses (its 'marker 00 00' line)", on_purpose},
        {"a marker opens the entry that the entry line rejects",
         head + "entry: reject\nanswer: " + short_answer + "\nmarker 00 00: 0123456789\n",
         "stage 34 accepts no code", reopened},
        {"every stage accepts", kTable, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(table_, c.table);
        fs::remove(output_);
        const Run run = RunTool({table_.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, "");
        std::string expected_err;
        if (c.warned_gate != nullptr) {
            expected_err =
                table_.string() + ": warning: " + c.warned_gate +
                ", so no input can reach the verdict; the file is written all the same " + c.hint +
                "\n";
        }
        EXPECT_EQ(run.errors, expected_err);
        // Not a piece of the answer, beyond the table's name.
        const std::string message =
            run.errors.substr(std::min(run.errors.size(), table_.string().size()));
        for (std::size_t at = 0; at + 4 <= kSecret.size(); ++at) {
            EXPECT_EQ(message.find(kSecret.substr(at, 4)), std::string::npos) << message;
        }

        const auto parsed = ParseStageTable(c.table);
        ASSERT_TRUE(std::holds_alternative<StageTableData>(parsed));
        const std::string written = ReadFile(output_);
        EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()),
                  WriteMetadata(std::get<StageTableData>(parsed)));
    }
}

TEST_F(MetadataCli, ParseErrorNamesFileAndLineAndLeavesOutputAlone) {
    WriteFile(table_, kTable + "# fine\nstage 05: " + kSecret + "\n");
    for (const bool older_output : {false, true}) {
        SCOPED_TRACE(older_output);
        if (older_output) {
            WriteFile(output_, "an older file");
        }
        const Run run = RunTool({table_.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors.rfind(table_.string() + ":6: ", 0), 0u) << run.errors;
        EXPECT_EQ(run.errors.find(kSecret), std::string::npos);
        EXPECT_EQ(run.output, "");
        if (older_output) {
            EXPECT_EQ(ReadFile(output_), "an older file");
            EXPECT_EQ(WorkFiles(), (std::set<std::string>{"table.txt", "out.bin"}));
        } else {
            EXPECT_EQ(WorkFiles(), std::set<std::string>{"table.txt"});
        }
    }
}

TEST_F(MetadataCli, UnreadableTableSaysWhyAndLeavesOutputAlone) {
    const struct {
        fs::path table;
        std::string error;
    } cases[] = {
        {work_ / "absent.txt", "cannot open it: No such file or directory"},
        {work_, "cannot read it: Is a directory"},
    };
    for (const auto& c : cases) {
        const Run run = RunTool({c.table.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors, c.table.string() + ": " + c.error + "\n");
        EXPECT_FALSE(fs::exists(output_));
    }
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// For each thing that may stand at OUTPUT: the run ends, with the file written or with one line
// that says why not, and leaves the table and everything it does not replace as they were. The
// tool runs in the work folder, where a bare OUTPUT name lands.
TEST_F(MetadataCli, RespectsWhatStandsAtTheOutput) {
    const std::string metadata = testing::MetadataFor(kTable);
    const fs::path real = work_ / "real.bin";
    const fs::path link = work_ / "link.bin";
    // Compared whole, without printing a megabyte when they differ.
    const auto written = [&](const fs::path& path) {
        EXPECT_TRUE(ReadFile(path) == metadata) << path << " does not hold the new metadata file";
    };
    const auto untouched = [](const fs::path& decoy) {
        EXPECT_TRUE(ReadFile(decoy) == "a decoy") << decoy << " was written over";
    };
    const auto loop = [&] {
        fs::create_symlink("loopB", work_ / "loopA");
        fs::create_symlink("loopA", work_ / "loopB");
    };
    // Files this process keeps open for a row, reached by the tool through /proc/PID/fd/N.
    std::vector<int> held;
    const auto through_proc = [&](int fd) {
        EXPECT_GE(fd, 0);
        held.push_back(fd);
        return fs::path("/proc") / std::to_string(getpid()) / "fd" / std::to_string(fd);
    };
    // A file that is deleted while this process holds it open: its link in /proc reads as
    // "work/gone.bin (deleted)".
    const auto deleted_file = [&] {
        WriteFile(work_ / "gone.bin", "an older file");
        const int fd = open((work_ / "gone.bin").c_str(), O_RDONLY | O_CLOEXEC);
        fs::remove(work_ / "gone.bin");
        return through_proc(fd);
    };
    const std::string not_reached =
        "is a link to a file that its name no longer reaches (deleted or moved away); left as it "
        "is";
    const struct {
        const char* name;
        std::function<fs::path()> setup;  // makes what stands there; gives OUTPUT
        std::string error;                // what follows "OUTPUT: "; empty for a success
        std::function<void(const fs::path& output)> check;
        testing::OutputKind output_kind = testing::OutputKind::Captured;  // the tool's stdout
    } cases[] = {
        {"a new file has the umask's mode", [&] { return output_; }, "",
         [&](const fs::path& output) {
             written(output);
             EXPECT_EQ(ModeOf(output), 0666 & ~CurrentUmask());
         }},
        {"a 250-character name", [&] { return work_ / std::string(250, 'n'); }, "", written},
        {"a bare new name in the current folder", [] { return fs::path("out.bin"); }, "", written},
        {"a bare name of an existing file in the current folder",
         [&] {
             WriteFile(output_, "an older file");
             return fs::path("out.bin");
         },
         "", written},
        {"an existing file keeps its mode 0600",
         [&] {
             WriteFile(output_, "an older file");
             fs::permissions(output_, fs::perms::owner_read | fs::perms::owner_write);
             return output_;
         },
         "",
         [&](const fs::path& output) {
             written(output);
             EXPECT_EQ(ModeOf(output), 0600);
         }},
        {"a symbolic link is kept and its target replaced",
         [&] {
             WriteFile(real, "an older file");
             fs::permissions(
                 real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             fs::create_symlink("real.bin", link);
             return link;
         },
         "",
         [&](const fs::path& output) {
             ASSERT_TRUE(fs::is_symlink(output));
             EXPECT_EQ(fs::read_symlink(output), "real.bin");
             written(real);
             EXPECT_EQ(ModeOf(real), 0640);
         }},
        {"relative symbolic links in a chain through a subfolder",
         [&] {
             fs::create_directory(work_ / "sub");
             fs::create_symlink("sub/hop", link);
             fs::create_symlink("target.bin", work_ / "sub" / "hop");  // sub/target.bin
             WriteFile(work_ / "target.bin", "a decoy");
             return link;
         },
         "",
         [&](const fs::path& output) {
             EXPECT_EQ(fs::read_symlink(output), "sub/hop");
             EXPECT_EQ(fs::read_symlink(work_ / "sub" / "hop"), "target.bin");
             written(work_ / "sub" / "target.bin");
             untouched(work_ / "target.bin");
         }},
        {"a symbolic link to a missing file in another folder",
         [&] {
             fs::create_directory(work_ / "sub");
             fs::create_symlink("sub/new.bin", link);
             return link;
         },
         "",
         [&](const fs::path& output) {
             EXPECT_EQ(fs::read_symlink(output), "sub/new.bin");
             written(work_ / "sub" / "new.bin");
         }},
        {"the table itself", [&] { return table_; }, "is the stage table itself; left as it is",
         nullptr},
        {"a hard link to the table",
         [&] {
             fs::create_hard_link(table_, work_ / "hard.txt");
             return work_ / "hard.txt";
         },
         "is the stage table itself; left as it is", nullptr},
        {"a symbolic link to the table",
         [&] {
             fs::create_symlink("table.txt", link);
             return link;
         },
         "is the stage table itself; left as it is",
         [&](const fs::path& output) { EXPECT_TRUE(fs::is_symlink(output)); }},
        {"a FIFO",
         [&] {
             EXPECT_EQ(mkfifo(output_.c_str(), 0644), 0);
             return output_;
         },
         "is a pipe (FIFO), not a regular file; left as it is",
         [&](const fs::path& output) { EXPECT_TRUE(fs::is_fifo(output)); }},
        {"standard output through /dev/stdout, a pipe", [] { return fs::path("/dev/stdout"); },
         "is a pipe (FIFO), not a regular file; left as it is", nullptr,
         testing::OutputKind::ReaderGone},
        {"a socket through /proc/PID/fd",
         [&] {
             int ends[2];
             EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
             held.push_back(ends[1]);
             return through_proc(ends[0]);
         },
         "is a socket, not a regular file; left as it is", nullptr},
        {"a deleted file through /proc/PID/fd", deleted_file, not_reached,
         [&](const fs::path&) { EXPECT_EQ(WorkFiles(), std::set<std::string>{"table.txt"}); }},
        {"a deleted file through /proc/PID/fd, and another file at the name it reads as",
         [&] {
             const fs::path output = deleted_file();
             WriteFile(work_ / "gone.bin (deleted)", "a decoy");
             return output;
         },
         not_reached, [&](const fs::path&) { untouched(work_ / "gone.bin (deleted)"); }},
        {"a folder",
         [&] {
             fs::create_directory(output_);
             return output_;
         },
         "is a folder, not a regular file; left as it is",
         [&](const fs::path& output) { EXPECT_TRUE(fs::is_empty(output)); }},
        {"inside a symbolic link loop",
         [&] {
             loop();
             return work_ / "loopA" / "out.bin";
         },
         "cannot look it up: Too many levels of symbolic links", nullptr},
        {"a symbolic link loop",
         [&] {
             loop();
             return work_ / "loopA";
         },
         "cannot follow its symbolic links: Too many levels of symbolic links", nullptr},
        {"a chain of links that is short enough at each step but too long as a whole",
         [&] {
             // Each link leads through "here", a link to its own folder: the walk by name meets
             // at most 25 links in one look-up, the system 50 in all.
             fs::create_directory_symlink(".", work_ / "here");
             for (int hop = 0; hop < 25; ++hop) {
                 fs::create_symlink(
                     hop == 24 ? "here/new.bin" : "here/link" + std::to_string(hop + 1),
                     work_ / ("link" + std::to_string(hop)));
             }
             return work_ / "link0";
         },
         "cannot look it up: Too many levels of symbolic links",
         [&](const fs::path&) { EXPECT_FALSE(fs::exists(work_ / "new.bin")); }},
        {"a parent that is a file", [&] { return table_ / "out.bin"; },
         "cannot look it up: Not a directory", nullptr},
        {"a missing folder", [&] { return work_ / "missing" / "out.bin"; },
         "cannot create a temporary file in its folder: No such file or directory", nullptr},
        {"a name longer than the system allows", [&] { return work_ / std::string(256, 'n'); },
         "cannot look it up: File name too long", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work_);
        fs::create_directories(work_);
        WriteFile(table_, kTable);
        const fs::path output = c.setup();

        testing::RunOptions options;
        options.output_kind = c.output_kind;
        options.working_directory = work_.string();
        const Run run = RunTool({table_.string(), output.string()}, options);
        EXPECT_EQ(run.exit_code, c.error.empty() ? 0 : 1);
        EXPECT_EQ(run.errors, c.error.empty() ? "" : output.string() + ": " + c.error + "\n");
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ReadFile(table_), kTable);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work_)) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".qvm-")) << entry.path();
        }
        if (c.check) {
            c.check(work_ / output);  // `output` itself when it is absolute
        }
    }
    for (const int fd : held) {
        close(fd);
    }
}

// How a run ended: "exit N" or "signal N".
std::string Ending(const testing::RunResult& run) {
    return run.signal != 0 ? "signal " + std::to_string(run.signal)
                           : "exit " + std::to_string(run.exit_code);
}

// The steps of the tool's work on its temporary file at which the preloaded library raises a
// signal, and whether a run ended there has already replaced OUTPUT.
constexpr struct {
    const char* point;
    bool replaced;
} kSignalPoints[] = {
    {"created", false}, {"name-taken", false}, {"flushing", false},
    {"renaming", true}, {"renamed", true},
};
// The signals that end a run from outside: Ctrl-C, a hang-up, kill's default, Ctrl-\.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What the library writes into the file that takes the first temporary name.
const std::string kOtherRunsFile = "another run's file";

class SignalledMetadataCli : public MetadataCli {
  protected:
    // Runs the tool on kTable with `signal_number` (0: none) raised at `point`, after the words
    // of `launch` (a new PID namespace, say), with the signals the run starts with ignored or
    // blocked as `options` says. Every run starts from an older OUTPUT.
    Run RunWithSignalAt(const char* point, int signal_number, std::vector<std::string> launch = {},
                        testing::RunOptions options = {}) {
        fs::remove_all(work_);
        fs::create_directories(work_);
        WriteFile(table_, kTable);
        WriteFile(output_, "an older file");
        // AddressSanitizer wants its runtime first among the libraries, where the preloaded one
        // stands now.
        std::string sanitizer_options = "ASAN_OPTIONS=";
        if (const char* asan_options = std::getenv("ASAN_OPTIONS")) {
            sanitizer_options += std::string(asan_options) + ":";
        }
        sanitizer_options += "verify_asan_link_order=0";
        launch.insert(launch.end(), {"/usr/bin/env", "LD_PRELOAD=" QUORVEL_SIGNAL_AT_CALL,
                                     "QUORVEL_SIGNAL_POINT=" + std::string(point),
                                     "QUORVEL_SIGNAL_NUMBER=" + std::to_string(signal_number),
                                     sanitizer_options});
        return RunToolUnder(launch, {table_.string(), output_.string()}, std::move(options));
    }

    // OUTPUT is the older file or the whole new one, as `replaced` says; no temporary file is
    // left but, after a name clash, the other run's file, unchanged.
    void ExpectCleanEnd(const char* point, bool replaced) const {
        // Compared whole, without printing a megabyte when they differ.
        EXPECT_TRUE(ReadFile(output_) ==
                    (replaced ? testing::MetadataFor(kTable) : "an older file"))
            << "OUTPUT is not " << (replaced ? "the whole new metadata file" : "the older file");
        std::set<std::string> others;
        for (const std::string& name : WorkFiles()) {
            if (name != "table.txt" && name != "out.bin") {
                others.insert(name);
            }
        }
        if (std::string_view(point) != "name-taken") {
            EXPECT_EQ(others, std::set<std::string>{});
            return;
        }
        ASSERT_EQ(others.size(), 1u);
        EXPECT_TRUE(others.begin()->starts_with(".qvm-")) << *others.begin();
        EXPECT_EQ(ReadFile(work_ / *others.begin()), kOtherRunsFile);
    }
};

// A signal that ends the run while the temporary file exists: the run ends by that very signal,
// with nothing printed, OUTPUT the older file or the whole new one, and no temporary file left.
TEST_F(SignalledMetadataCli, SignalAtAnyStepEndsTheRunAndLeavesNoTemporaryFile) {
    for (const int signal_number : kEndingSignals) {
        for (const auto& [point, replaced] : kSignalPoints) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) + " at " + point);
            const Run run = RunWithSignalAt(point, signal_number);
            EXPECT_EQ(Ending(run), "signal " + std::to_string(signal_number));
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, "");
            ExpectCleanEnd(point, replaced);
        }
    }
}

// Runs that end with the whole new file: a name clash with no signal (another name is tried), and
// a signal the run was started with ignored or blocked, which it leaves so. nohup leaves SIGHUP
// ignored, a non-interactive shell SIGINT and SIGQUIT for a job it starts in the background.
TEST_F(SignalledMetadataCli, RunsThatNoSignalEndsReplaceTheOutput) {
    struct Case {
        std::string name;
        const char* point;
        int signal_number;
        testing::RunOptions options;
    };
    // A blocked signal is raised while the run blocks the ending signals itself, so that it is
    // still pending when the run lets them through.
    const auto started_with = [](int signal_number, bool blocked) {
        Case c{std::string(strsignal(signal_number)) + (blocked ? " blocked" : " ignored"),
               blocked ? "created" : "flushing",
               signal_number,
               {}};
        (blocked ? c.options.blocked_signals : c.options.ignored_signals) = {signal_number};
        return c;
    };
    std::vector<Case> cases = {{"the first temporary name taken", "name-taken", 0, {}}};
    for (const int signal_number : kEndingSignals) {
        cases.push_back(started_with(signal_number, false));
        cases.push_back(started_with(signal_number, true));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = RunWithSignalAt(c.point, c.signal_number, {}, c.options);
        EXPECT_EQ(Ending(run), "exit 0");
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, "");
        ExpectCleanEnd(c.point, true);
    }
}

// As the first process of a PID namespace (a container's entry point) a signal's default action
// is dropped by the kernel: the run ends all the same, with the status a shell gives a run ended
// by that signal.
TEST_F(SignalledMetadataCli, SignalEndsTheRunOfAContainersFirstProcessToo) {
    // Root may make a PID namespace; another user, in a user namespace of its own, where the
    // system allows that.
    std::vector<std::string> first_process;
    std::string refusals;
    for (std::vector<std::string> unshare :
         {std::vector<std::string>{"unshare", "--pid", "--fork"},
          std::vector<std::string>{"unshare", "--user", "--map-root-user", "--pid", "--fork"}}) {
        testing::RunOptions probe;
        probe.input_kind = testing::InputKind::Empty;
        const Run run = testing::Run(unshare, "true", probe);
        if (run.exit_code == 0) {
            first_process = unshare;
            break;
        }
        refusals += run.errors;
    }
    if (first_process.empty()) {
        GTEST_SKIP() << "cannot start a process in a new PID namespace here: " << refusals;
    }
    for (const int signal_number : {SIGINT, SIGTERM}) {
        for (const auto& [point, replaced] : kSignalPoints) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) + " at " + point);
            const Run run = RunWithSignalAt(point, signal_number, first_process);
            EXPECT_EQ(Ending(run), "exit " + std::to_string(128 + signal_number));
            EXPECT_EQ(run.errors, "");
            ExpectCleanEnd(point, replaced);
        }
    }
}

// A file-size limit far below the metadata's size: the write fails with EFBIG, whether the caller
// left SIGXFSZ ignored or at its default action, which would end the run with the temporary file
// left behind.
TEST_F(MetadataCli, FailedWriteSaysWhyAndLeavesTheOlderFile) {
    const struct {
        const char* name;
        std::vector<int> ignored_signals;
    } cases[] = {{"SIGXFSZ at its default", {}}, {"SIGXFSZ ignored", {SIGXFSZ}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(table_, kTable);
        WriteFile(output_, "an older file");
        testing::RunOptions options;
        options.file_size_limit = 4096;
        options.ignored_signals = c.ignored_signals;
        const Run run = RunTool({table_.string(), output_.string()}, options);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.errors,
                  output_.string() + ": cannot write the temporary file: File too large\n");
        EXPECT_EQ(ReadFile(output_), "an older file");
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"table.txt", "out.bin"}));
    }
}

// Run as root, the tool runs as "nobody", so that folder permissions hold for it.
class UnprivilegedMetadataCli : public MetadataCli {
  protected:
    void SetUp() override {
        MetadataCli::SetUp();
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        fs::permissions(work_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        WriteFile(table_, kTable);
        fs::permissions(table_, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
    }

    // Nothing when the run could not be made unprivileged (the reason is in `skip`).
    std::optional<Run> RunUnprivileged(const fs::path& output, std::string& skip) const {
        testing::RunOptions options;
        options.without_privileges = true;
        const Run run = RunTool({table_.string(), output.string()}, options);
        if (run.exit_code == 125) {
            skip = "cannot run as the user nobody here";
            return std::nullopt;
        }
        if (run.exit_code == 127) {
            skip = "the user nobody may not run the tool from its build folder";
            return std::nullopt;
        }
        return run;
    }
};

TEST_F(UnprivilegedMetadataCli, FolderPermissionFailuresSayWhy) {
    const fs::path folder = work_ / "folder";
    const struct {
        const char* name;
        fs::perms permissions;
        std::string error;
    } cases[] = {
        {"a folder the user may not search", fs::perms::none,
         "cannot look it up: Permission denied"},
        {"a folder the user may not write",
         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
         "cannot create a temporary file in its folder: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(folder);
        fs::permissions(folder, c.permissions);
        std::string skip;
        const std::optional<Run> run = RunUnprivileged(folder / "out.bin", skip);
        fs::permissions(folder, fs::perms::owner_all);
        if (!run) {
            GTEST_SKIP() << skip;
        }
        EXPECT_EQ(run->exit_code, 1);
        EXPECT_EQ(run->errors, (folder / "out.bin").string() + ": " + c.error + "\n");
        EXPECT_TRUE(fs::is_empty(folder));
        fs::remove_all(folder);
    }
}

TEST_F(UnprivilegedMetadataCli, KeepsTheOwnerWhereTheUserMaySetIt) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give files to another user";
    }
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNogroup = 65534;
    const std::string metadata = testing::MetadataFor(kTable);
    const auto owner_of = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0);
        return std::pair(status.st_uid, status.st_gid);
    };

    // Root may give the new file the older one's owner and group, each of them on its own.
    for (const auto& [uid, gid] : {std::pair(kNobody, kNogroup), std::pair(uid_t{0}, kNogroup)}) {
        SCOPED_TRACE(std::to_string(uid) + ":" + std::to_string(gid));
        fs::remove(output_);
        WriteFile(output_, "an older file");
        ASSERT_EQ(chown(output_.c_str(), uid, gid), 0);
        fs::permissions(output_,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const Run run = RunTool({table_.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 0) << run.errors;
        EXPECT_EQ(ReadFile(output_), metadata);
        EXPECT_EQ(owner_of(output_), std::pair(uid, gid));
        EXPECT_EQ(ModeOf(output_), 0640);
    }

    // "nobody" may not give a file to root: the new file is theirs, with the older one's mode.
    const fs::path shared = work_ / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    WriteFile(shared / "out.bin", "an older file");
    fs::permissions(shared / "out.bin",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string skip;
    const std::optional<Run> unprivileged = RunUnprivileged(shared / "out.bin", skip);
    if (!unprivileged) {
        GTEST_SKIP() << skip;
    }
    EXPECT_EQ(unprivileged->exit_code, 0) << unprivileged->errors;
    EXPECT_EQ(unprivileged->errors, "");
    EXPECT_EQ(ReadFile(shared / "out.bin"), metadata);
    EXPECT_EQ(owner_of(shared / "out.bin").first, kNobody);
    EXPECT_EQ(ModeOf(shared / "out.bin"), 0640);
}

}  // namespace
}  // namespace quorvel::builder
