// Preloaded into quorvel-metadata by its signal tests (LD_PRELOAD): raises a signal at one fixed
// point of the tool's work on its temporary file, so that a test ends a run exactly there instead
// of hoping to hit it from outside.
//
//   QUORVEL_SIGNAL_POINT   created     right after the temporary file is created
//                          name-taken  the first temporary name is taken by another file, made
//                                      here just before the tool tries it; raised on its refusal
//                          flushing    as the temporary file is flushed to the disk
//                          renaming    just before the rename over the output
//                          renamed     just after it
//   QUORVEL_SIGNAL_NUMBER  the signal; 0 raises none (the name is still taken at name-taken)
//
// The point is reached once; every call then goes on to the C library's own function.

// The C library's inline checking wrappers would clash with the definitions here.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// What the file made at the name-taken point holds; the test finds it unchanged.
constexpr std::string_view kOtherFile = "another run's file";

bool IsTemporary(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::string_view(slash == nullptr ? path : slash + 1).starts_with(".qvm-");
}

// Whether `point` is the one asked for and not reached yet.
bool Reached(const char* point) {
    static bool reached = false;
    const char* wanted = std::getenv("QUORVEL_SIGNAL_POINT");
    if (reached || wanted == nullptr || std::strcmp(wanted, point) != 0) {
        return false;
    }
    reached = true;
    return true;
}

void RaiseTheSignal() {
    const int error = errno;
    const char* number = std::getenv("QUORVEL_SIGNAL_NUMBER");
    const int signal_number = number == nullptr ? SIGTERM : std::atoi(number);
    if (signal_number != 0) {
        raise(signal_number);
    }
    errno = error;
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int temporary_fd = -1;

}  // namespace

// The tool's calls of open(); a build with 64-bit file offsets on a 32-bit system would call
// open64() instead, and the signal tests would then find no signal raised.
extern "C" int open(const char* path, int flags, ...) {
    // The mode comes only with O_CREAT or O_TMPFILE (whose bits include O_DIRECTORY's).
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    static const auto next = Next<int (*)(const char*, int, ...)>("open");
    const bool creating = (flags & O_CREAT) != 0 && IsTemporary(path);
    if (creating && Reached("name-taken")) {
        const int other = next(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (other >= 0) {
            const ssize_t written = write(other, kOtherFile.data(), kOtherFile.size());
            static_cast<void>(written);
            close(other);
        }
        const int refused = next(path, flags, mode);
        RaiseTheSignal();
        return refused;
    }
    const int fd = next(path, flags, mode);
    if (creating && fd >= 0) {
        temporary_fd = fd;
        if (Reached("created")) {
            RaiseTheSignal();
        }
    }
    return fd;
}

extern "C" int fsync(int fd) {
    if (fd == temporary_fd && Reached("flushing")) {
        RaiseTheSignal();
    }
    static const auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
    const bool temporary = IsTemporary(from);
    if (temporary && Reached("renaming")) {
        RaiseTheSignal();
    }
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    const int result = next(from, to);
    if (temporary && Reached("renamed")) {
        RaiseTheSignal();
    }
    return result;
}
