// Runs a program as a user would, with chosen standard input and output, and reports the bytes it
// wrote and how it ended. For the end-to-end tests, which always run on a POSIX host (a Windows
// build is started through a launcher command such as Wine).
#pragma once

#include <string>
#include <vector>

namespace quorvel::testing {

enum class InputKind {
    Bytes,    // a file holding RunOptions::input
    Closed,   // no standard input at all
    Empty,    // /dev/null
    Endless,  // /dev/zero: code 0 for ever
};

enum class OutputKind {
    Captured,    // a file, read back after the run
    Closed,      // no standard output at all
    ReaderGone,  // a pipe whose reading end is closed before the program starts
    Full,        // /dev/full: every write fails
    Appended,    // a file opened for appending that already holds RunOptions::existing_output
};

struct RunOptions {
    InputKind input_kind = InputKind::Bytes;
    std::string input;
    OutputKind output_kind = OutputKind::Captured;
    std::string existing_output;
    std::vector<std::string> arguments;
    std::string working_directory;  // empty: the test's own
    int timeout_seconds = 60;       // a run still going then is killed (and reported by signal)
    // Run as the unprivileged user "nobody" when the test runs as root, so that file permissions
    // hold for the program.
    bool without_privileges = false;
};

struct RunResult {
    std::string output;  // everything standard output holds after the run
    std::string errors;  // everything written to standard error
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;
    bool timed_out = false;
};

// Starts `command` (prefixed with the words of launch_prefix, if any) and waits for it.
RunResult Run(const std::vector<std::string>& launch_prefix, const std::string& executable,
              const RunOptions& options);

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

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace quorvel::testing
