#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace quorvel::testing {
namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::system_error(errno, std::generic_category(), what);
    }
}

int OpenOrThrow(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    Check(fd >= 0, path.c_str());
    return fd;
}

// In the child: puts `fd` in the place of `target`, or closes the target for -1.
void Place(int fd, int target) {
    if (fd < 0) {
        close(target);
    } else if (fd != target) {
        dup2(fd, target);
    }
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RunResult Run(const std::vector<std::string>& launch_prefix, const std::string& executable,
              const RunOptions& options) {
    TemporaryFolder scratch;
    std::string input_path = scratch.Path() + "/input";
    std::string output_path = scratch.Path() + "/output";
    std::string errors_path = scratch.Path() + "/errors";
    int errors_fd = OpenOrThrow(errors_path, O_WRONLY | O_CREAT | O_TRUNC);

    int input_fd = -1;
    switch (options.input_kind) {
        case InputKind::Bytes:
            WriteFile(input_path, options.input);
            input_fd = OpenOrThrow(input_path, O_RDONLY);
            break;
        case InputKind::Closed:
            break;
        case InputKind::Empty:
            input_fd = OpenOrThrow("/dev/null", O_RDONLY);
            break;
        case InputKind::Endless:
            input_fd = OpenOrThrow("/dev/zero", O_RDONLY);
            break;
    }
    int output_fd = -1;
    switch (options.output_kind) {
        case OutputKind::Captured:
            output_fd = OpenOrThrow(output_path, O_WRONLY | O_CREAT | O_TRUNC);
            break;
        case OutputKind::Closed:
            break;
        case OutputKind::ReaderGone: {
            int ends[2];
            Check(pipe2(ends, O_CLOEXEC) == 0, "pipe");
            close(ends[0]);
            output_fd = ends[1];
            break;
        }
        case OutputKind::Full:
            output_fd = OpenOrThrow("/dev/full", O_WRONLY);
            break;
        case OutputKind::Appended:
            WriteFile(output_path, options.existing_output);
            output_fd = OpenOrThrow(output_path, O_WRONLY | O_APPEND);
            break;
    }

    std::vector<std::string> words = launch_prefix;
    words.push_back(executable);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t child = fork();
    Check(child >= 0, "fork");
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);  // the program must not rely on an inherited disposition
        Place(input_fd, STDIN_FILENO);
        Place(output_fd, STDOUT_FILENO);
        Place(errors_fd, STDERR_FILENO);
        if (options.without_privileges && geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
                _exit(125);
            }
        }
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (input_fd >= 0) {
        close(input_fd);
    }
    if (output_fd >= 0) {
        close(output_fd);
    }
    close(errors_fd);
    RunResult result;
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 2) {
        pid_t done = waitpid(child, &status, WNOHANG);
        Check(done >= 0 || errno == EINTR, "waitpid");
        if (done == child) {
            break;
        }
        if (waited_ms >= options.timeout_seconds * 1000 && !result.timed_out) {
            result.timed_out = true;
            kill(child, SIGKILL);
        }
        usleep(2000);
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (options.output_kind == OutputKind::Captured ||
        options.output_kind == OutputKind::Appended) {
        result.output = ReadFile(output_path);
    }
    result.errors = ReadFile(errors_path);
    return result;
}

}  // namespace quorvel::testing
