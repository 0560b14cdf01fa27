// The operating-system layer on POSIX systems.
#include "os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::os {
namespace {

int DescriptorOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return STDIN_FILENO;
        case StandardStream::Output:
            return STDOUT_FILENO;
        case StandardStream::Error:
            return STDERR_FILENO;
    }
    return -1;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Waits, for as long as it takes, until the descriptor is ready for `events` or has hung up or
// failed; a wait cut short by a signal is resumed. Returns what poll reported, or -1 when poll
// itself failed (errno says why).
int WaitUntilReady(int fd, short events) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, -1);
        if (ready > 0) {
            return entry.revents;
        }
        if (ready < 0 && errno != EINTR && errno != EAGAIN) {
            return -1;
        }
    }
}

class MappedFile final : public FileContents {
  public:
    MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    ~MappedFile() override { munmap(address_, size_); }
    std::span<const std::uint8_t> Bytes() const override {
        return {static_cast<const std::uint8_t*>(address_), size_};
    }

  private:
    void* address_;
    std::size_t size_;
};

// Without /proc (a chroot, a minimal container, a mount namespace without it): the path the
// process was started with, as given to execve, resolved against the starting folder and through
// symbolic links like /proc/self/exe would be. Empty when there is none.
std::string PathStartedWith() {
#if defined(__linux__)
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') {
        return {};
    }
    if (char* resolved = realpath(started, nullptr)) {
        std::string path = resolved;
        std::free(resolved);
        return path;
    }
    if (*started == '/') {
        return started;
    }
    std::vector<char> folder(PATH_MAX);
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) {
            return {};
        }
        folder.resize(folder.size() * 2);
    }
    return std::string(folder.data()) + "/" + started;
#else
    return {};
#endif
}

}  // namespace

// A descriptor in non-blocking mode (the parent may hand one over) refuses a read or a write it
// cannot do at once; both then wait until the descriptor is ready and try again. When the wait
// ends with only a hang-up, an error or an invalid descriptor reported, the read or write is tried
// once more so that the system says what became of it (end of input, EPIPE, EIO); should it still
// refuse, that is a failure rather than another wait.
ReadResult Read(StandardStream stream, std::span<std::uint8_t> buffer) {
    int fd = DescriptorOf(stream);
    bool woke_without_readiness = false;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            return {ReadStatus::Data, static_cast<std::size_t>(n)};
        }
        if (n == 0) {
            return {ReadStatus::EndOfInput, 0};
        }
        if (errno == EINTR) {
            continue;
        }
        if (WouldBlock(errno) && !woke_without_readiness) {
            int events = WaitUntilReady(fd, POLLIN);
            if (events < 0) {
                return {ReadStatus::Failed, 0};
            }
            woke_without_readiness = (events & POLLIN) == 0;
            continue;
        }
        return {errno == EPIPE ? ReadStatus::BrokenPipe : ReadStatus::Failed, 0};
    }
}

WriteResult WriteAll(StandardStream stream, std::span<const std::uint8_t> bytes) {
    int fd = DescriptorOf(stream);
    bool woke_without_readiness = false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            woke_without_readiness = false;
            continue;
        }
        if (n == 0) {
            return {false, "nothing was written"};
        }
        if (errno == EINTR) {
            continue;
        }
        if (WouldBlock(errno) && !woke_without_readiness) {
            int events = WaitUntilReady(fd, POLLOUT);
            if (events < 0) {
                return {false, ErrorText(errno)};
            }
            woke_without_readiness = (events & POLLOUT) == 0;
            continue;
        }
        return {false, ErrorText(WouldBlock(errno) ? EIO : errno)};
    }
    return {true, {}};
}

bool IsFilePastStart(StandardStream stream) {
    int fd = DescriptorOf(stream);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1 && (flags & O_APPEND) != 0) {
        return info.st_size > 0;
    }
    off_t position = lseek(fd, 0, SEEK_CUR);
    return position > 0;
}

std::uint32_t ConsoleInputCodePage() {
    return 0;
}
std::uint32_t ConsoleOutputCodePage() {
    return 0;
}

void PrepareProcess() {
    // A write to a pipe whose reader has gone, or past the file-size limit, then fails with
    // EPIPE or EFBIG instead of ending the process by SIGPIPE or SIGXFSZ.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return PathStartedWith();
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

char PathSeparator() {
    return '/';
}

void ExitProcess(int code) {
    std::exit(code);
}

OpenResult OpenWholeFile(const std::string& path) {
    int fd;
    do {
        // Not blocking: a pipe in the file's place must not hold start-up up.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return {OpenStatus::CannotOpen, nullptr, ErrorText(errno)};
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return {OpenStatus::CannotOpen, nullptr, ErrorText(error)};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {OpenStatus::CannotOpen, nullptr, "not a regular file"};
    }
    if (info.st_size == 0) {
        ::close(fd);
        return {OpenStatus::Ok, std::make_unique<EmptyFileContents>(), {}};
    }
    auto size = static_cast<std::size_t>(info.st_size);
    void* address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    int error = errno;
    ::close(fd);
    if (address == MAP_FAILED) {
        return {OpenStatus::ReadFailed, nullptr, ErrorText(error)};
    }
    return {OpenStatus::Ok, std::make_unique<MappedFile>(address, size), {}};
}

}  // namespace quorvel::os
