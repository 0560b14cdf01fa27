// The operating-system layer on POSIX systems.
#include "os.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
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

}  // namespace

ReadResult Read(StandardStream stream, std::span<std::uint8_t> buffer) {
    for (;;) {
        ssize_t n = ::read(DescriptorOf(stream), buffer.data(), buffer.size());
        if (n > 0) {
            return {ReadStatus::Data, static_cast<std::size_t>(n)};
        }
        if (n == 0) {
            return {ReadStatus::EndOfInput, 0};
        }
        if (errno == EINTR) {
            continue;
        }
        return {errno == EPIPE ? ReadStatus::BrokenPipe : ReadStatus::Failed, 0};
    }
}

WriteResult WriteAll(StandardStream stream, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(DescriptorOf(stream), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {false, ErrorText(errno)};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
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
    std::signal(SIGPIPE, SIG_IGN);
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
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
