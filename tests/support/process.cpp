#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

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

void SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    Check(flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0, "fcntl");
}

// Writes the bytes to a pipe whose reader may have gone, in which case the rest is dropped. Run on
// a thread of its own, which keeps SIGPIPE blocked so that the signal cannot end the test.
void FeedPipe(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void BlockBrokenPipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Fills a pipe whose writing end is in non-blocking mode until it takes not one byte more, and
// returns what went in. The last page is filled byte by byte, so that even the smallest write
// finds no room.
std::string FillPipe(int fd) {
    std::string filled;
    std::string chunk(4096, '\0');
    for (std::size_t size : {chunk.size(), std::size_t{1}}) {
        for (;;) {
            for (std::size_t i = 0; i < size; ++i) {
                chunk[i] = static_cast<char>('a' + (filled.size() + i) % 26);
            }
            ssize_t n = write(fd, chunk.data(), size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                break;
            }
            Check(n > 0, "write");
            filled.append(chunk.data(), static_cast<std::size_t>(n));
        }
    }
    return filled;
}

// The argument vector of `words` for execvp; it points into `words`.
std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// In the child, before the program starts: it must not rely on an inherited disposition, nor
// leave a core file behind. The signals that end a run start with their default action, but for
// `ignored`, and only `blocked` are blocked.
void ResetSignals(const std::vector<int>& ignored, const std::vector<int>& blocked) {
    for (const int ending : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
        signal(ending, SIG_DFL);
    }
    for (const int signal_number : ignored) {
        signal(signal_number, SIG_IGN);
    }
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signal_number : blocked) {
        sigaddset(&mask, signal_number);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
}

// How a child that waitpid() reported ended.
void RecordEnding(int status, RunResult& result) {
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

RunResult RunOnTerminal(const std::vector<std::string>& command, const std::string& prompt,
                        const std::string& input, int timeout_seconds) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0, "posix_openpt");
    const std::string device = ptsname(terminal);
    std::vector<std::string> words = command;
    const std::vector<char*> argv = ArgumentVector(words);

    const pid_t child = fork();
    Check(child >= 0, "fork");
    if (child == 0) {
        // A session of its own, whose controlling terminal is the first one it opens.
        setsid();
        const int fd = open(device.c_str(), O_RDWR);
        if (fd < 0) {
            _exit(126);
        }
        // Raw: what is typed reaches the program byte for byte, whenever it reads, and what it
        // writes reaches the terminal unchanged.
        termios mode;
        tcgetattr(fd, &mode);
        cfmakeraw(&mode);
        tcsetattr(fd, TCSANOW, &mode);
        const winsize size{50, 200, 0, 0};
        ioctl(fd, TIOCSWINSZ, &size);
        for (const int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(fd, target);
        }
        if (fd > STDERR_FILENO) {
            close(fd);
        }
        ResetSignals({}, {});
        execvp(argv[0], argv.data());
        _exit(127);
    }

    RunResult result;
    bool typed = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    // Read until the program has ended and the terminal has stayed quiet for a moment: a console
    // process of its own may still be drawing. (The terminal's other end may stay open in
    // processes the program left behind, Wine's services for one, so its end is not waited for.)
    bool ended = false;
    bool readable = true;  // false once no process holds the terminal's other end
    for (;;) {
        bool got = false;
        if (readable) {
            pollfd entry{terminal, POLLIN, 0};
            if (poll(&entry, 1, ended ? 200 : 20) > 0) {
                char buffer[4096];
                const ssize_t n = read(terminal, buffer, sizeof buffer);
                if (n > 0) {
                    result.output.append(buffer, static_cast<std::size_t>(n));
                    got = true;
                } else if (n == 0 || errno != EINTR) {
                    readable = false;
                }
            }
        } else if (!ended) {
            usleep(20000);
        }
        if (ended && !got) {
            break;
        }
        if (!typed && result.output.find(prompt) != std::string::npos) {
            // A raw terminal takes a short input whole; what it would refuse, the run shows as
            // missing.
            const ssize_t written = write(terminal, input.data(), input.size());
            static_cast<void>(written);
            typed = true;
        }
        if (!ended && waitpid(child, &status, WNOHANG) == child) {
            ended = true;
        }
        if (!ended && !result.timed_out && std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(child, SIGKILL);
        }
    }
    close(terminal);
    RecordEnding(status, result);
    return result;
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunResult Run(const std::vector<std::string>& launch_prefix, const std::string& executable,
              const RunOptions& options) {
    TemporaryFolder scratch;
    std::string input_path = scratch.Path() + "/input";
    std::string output_path = scratch.Path() + "/output";
    std::string errors_path = scratch.Path() + "/errors";
    int errors_fd = OpenOrThrow(errors_path, O_WRONLY | O_CREAT | O_TRUNC);

    int input_fd = -1;
    int feed_fd = -1;  // the parent's end of a pipe that is standard input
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
        case InputKind::NonBlockingPipe: {
            int ends[2];
            Check(pipe2(ends, O_CLOEXEC) == 0, "pipe");
            SetNonBlocking(ends[0]);
            input_fd = ends[0];
            feed_fd = ends[1];
            break;
        }
    }
    int output_fd = -1;
    int drain_fd = -1;  // the parent's end of a pipe that is standard output
    std::string filling;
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
        case OutputKind::FullNonBlockingPipe:
        case OutputKind::FullNonBlockingPipeReaderLeaves: {
            int ends[2];
            Check(pipe2(ends, O_CLOEXEC) == 0, "pipe");
            SetNonBlocking(ends[1]);
            filling = FillPipe(ends[1]);
            output_fd = ends[1];
            drain_fd = ends[0];
            break;
        }
    }

    std::vector<std::string> words = launch_prefix;
    words.push_back(executable);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    const std::vector<char*> argv = ArgumentVector(words);

    pid_t child = fork();
    Check(child >= 0, "fork");
    if (child == 0) {
        ResetSignals(options.ignored_signals, options.blocked_signals);
        Place(input_fd, STDIN_FILENO);
        Place(output_fd, STDOUT_FILENO);
        Place(errors_fd, STDERR_FILENO);
        if (options.file_size_limit > 0) {
            rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(124);
            }
        }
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

    const auto pause = std::chrono::milliseconds(options.pause_milliseconds);
    std::thread feeder;
    if (feed_fd >= 0) {
        feeder = std::thread([&options, feed_fd, pause] {
            BlockBrokenPipeSignal();
            std::size_t split = std::min(options.input_before_pause, options.input.size());
            FeedPipe(feed_fd, options.input.substr(0, split));
            std::this_thread::sleep_for(pause);
            FeedPipe(feed_fd, options.input.substr(split));
            close(feed_fd);
        });
    }
    std::atomic<bool> child_ended = false;
    std::string drained;
    std::thread drainer;
    if (drain_fd >= 0) {
        // Once the program has ended, all it wrote is in the pipe: the drainer stops at the first
        // look that finds the pipe empty. (Its writing end may live on elsewhere, in Wine's server
        // for one, so the end of the pipe is not waited for.)
        bool leave = options.output_kind == OutputKind::FullNonBlockingPipeReaderLeaves;
        drainer = std::thread([&drained, &child_ended, drain_fd, pause, leave] {
            std::this_thread::sleep_for(pause);
            char buffer[4096];
            while (!leave) {
                bool ended = child_ended;
                pollfd entry{drain_fd, POLLIN, 0};
                int ready = poll(&entry, 1, ended ? 0 : 20);
                if (ready == 0 && ended) {
                    break;
                }
                if (ready <= 0) {
                    continue;
                }
                ssize_t n = read(drain_fd, buffer, sizeof buffer);
                if (n > 0) {
                    drained.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
            close(drain_fd);
        });
    }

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
    child_ended = true;
    if (feeder.joinable()) {
        feeder.join();
    }
    if (drainer.joinable()) {
        drainer.join();
        if (options.output_kind == OutputKind::FullNonBlockingPipe) {
            result.filling_intact = drained.compare(0, filling.size(), filling) == 0;
            result.output = drained.substr(std::min(filling.size(), drained.size()));
        }
    }
    RecordEnding(status, result);
    if (options.output_kind == OutputKind::Captured ||
        options.output_kind == OutputKind::Appended) {
        result.output = ReadFile(output_path);
    }
    result.errors = ReadFile(errors_path);
    return result;
}

}  // namespace quorvel::testing
