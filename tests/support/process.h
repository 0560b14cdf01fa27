// Runs a program as a user would, with chosen standard input and output, and reports the bytes it
// wrote and how it ended. For the end-to-end tests, which always run on a POSIX host (a Windows
// build is started through a launcher command such as Wine).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace quorvel::testing {

enum class InputKind {
    Bytes,    // a file holding RunOptions::input
    Closed,   // no standard input at all
    Empty,    // /dev/null
    Endless,  // /dev/zero: code 0 for ever
    // A pipe whose reading end is in non-blocking mode, empty when the program starts. It gets
    // the first RunOptions::input_before_pause bytes of RunOptions::input, then, after the pause,
    // the rest; then it is closed.
    NonBlockingPipe,
};

enum class OutputKind {
    Captured,    // a file, read back after the run
    Closed,      // no standard output at all
    ReaderGone,  // a pipe whose reading end is closed before the program starts
    Full,        // /dev/full: every write fails
    Appended,    // a file opened for appending that already holds RunOptions::existing_output
    // A pipe whose writing end is in non-blocking mode, filled to the brim before the program
    // starts and drained from the pause on; RunResult::output holds what came after the filling.
    FullNonBlockingPipe,
    // Filled the same way, but at the pause its reading end is closed without a byte read.
    FullNonBlockingPipeReaderLeaves,
};

struct RunOptions {
    InputKind input_kind = InputKind::Bytes;
    std::string input;
    OutputKind output_kind = OutputKind::Captured;
    std::string existing_output;
    std::size_t input_before_pause = 0;
    int pause_milliseconds = 400;
    // The largest file the program may write (RLIMIT_FSIZE), in bytes; 0 for no limit.
    long file_size_limit = 0;
    std::vector<std::string> arguments;
    std::string working_directory;  // empty: the test's own
    int timeout_seconds = 60;       // a run still going then is killed (and reported by signal)
    // Run as the unprivileged user "nobody" when the test runs as root, so that file permissions
    // hold for the program.
    bool without_privileges = false;
    // Signals the program starts with ignored, as `nohup` leaves SIGHUP, and those it starts
    // with blocked; every other signal that ends a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
    // SIGXFSZ) starts with its default action, and no other signal is blocked.
    std::vector<int> ignored_signals;
    std::vector<int> blocked_signals;
};

struct RunResult {
    std::string output;  // everything standard output holds after the run
    std::string errors;  // everything written to standard error
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;
    bool timed_out = false;
    // With OutputKind::FullNonBlockingPipe: whether the bytes that filled the pipe came out
    // first and unchanged.
    bool filling_intact = true;
};

// Starts `command` (prefixed with the words of launch_prefix, if any) and waits for it.
RunResult Run(const std::vector<std::string>& launch_prefix, const std::string& executable,
              const RunOptions& options);

// Starts `command` on a terminal of its own, as a user at a terminal runs a program: a
// pseudo-terminal in raw mode, 200 columns wide, is its controlling terminal and its standard
// input, output and error. Once what the terminal shows holds `prompt`, `input` is typed in.
// RunResult::output is everything the terminal was sent; a run still going after
// `timeout_seconds` is killed.
RunResult RunOnTerminal(const std::vector<std::string>& command, const std::string& prompt,
                        const std::string& input, int timeout_seconds);

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace quorvel::testing
