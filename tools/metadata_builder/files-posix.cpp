// The builder's files on POSIX systems.
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quorvel::builder {
namespace {

// As many links as Linux follows in one path before it gives ELOOP.
constexpr int kMostLinks = 40;

std::string Because(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The folder part of a path, with its last slash ("./" for a name alone): a name put after it
// lies in the same folder, and it opens as that folder.
std::string FolderPrefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a pipe (FIFO)";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return "an unknown kind of file";
}

FileIdentity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Follows the symbolic links at `path` to the name of the file they end at. `target` is that
// name; `existing` holds the file's status when it exists. Looks at names only: opening a FIFO or
// a device could block, or act on it.
Problem FinalTarget(const std::string& path, std::string& target,
                    std::optional<struct stat>& existing) {
    target = path;
    for (int links = 0;; ++links) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                existing.reset();
                return std::nullopt;
            }
            return Because("cannot look it up", errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            existing = status;
            return std::nullopt;
        }
        if (links == kMostLinks) {
            return Because("cannot follow its symbolic links", ELOOP);
        }
        char link[4096];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0) {
            return Because("cannot read its symbolic link", errno);
        }
        if (static_cast<std::size_t>(length) == sizeof link) {
            return Because("cannot read its symbolic link", ENAMETOOLONG);
        }
        const std::string next(link, static_cast<std::size_t>(length));
        target = next.starts_with('/') ? next : FolderPrefix(target) + next;
    }
}

// Gives the new file the old one's owner and group where the user may, and its permissions.
Problem TakeOver(int fd, const struct stat& old) {
    struct stat now;
    if (fstat(fd, &now) != 0) {
        return Because("cannot look up the temporary file", errno);
    }
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        // Only a privileged user may give a file away; the group, to one of the user's own.
        if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
            (errno != EPERM ||
             (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM))) {
            return Because("cannot give the temporary file the output's owner", errno);
        }
    }
    // After the owner: changing it may clear the set-user-ID and set-group-ID bits.
    if (fchmod(fd, old.st_mode & 07777) != 0) {
        return Because("cannot give the temporary file the output's permissions", errno);
    }
    return std::nullopt;
}

Problem WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Because("cannot write the temporary file", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

// Writes the temporary file whole and flushes it to the disk; closes it either way.
Problem Fill(int fd, const std::vector<std::uint8_t>& bytes,
             const std::optional<struct stat>& existing) {
    Problem problem;
    if (existing) {
        problem = TakeOver(fd, *existing);
    }
    if (!problem) {
        problem = WriteAll(fd, bytes);
    }
    if (!problem && fsync(fd) != 0) {
        problem = Because("cannot flush the temporary file to the disk", errno);
    }
    if (close(fd) != 0 && !problem) {
        problem = Because("cannot close the temporary file", errno);
    }
    return problem;
}

// --- A run ended by a signal --------------------------------------------------------------------

// The signals that end a run from outside: Ctrl-C, Ctrl-\, a hang-up, and kill's default.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The temporary file's name while it exists, for the handler below; nullptr otherwise. Set and
// cleared only while the ending signals are blocked, so that the handler never removes a name
// before the file under it is ours, nor after the rename has made it OUTPUT.
const char* volatile temporary_to_remove = nullptr;

// Removes the temporary file, then ends the run as the signal would have without this handler.
void RemoveTemporaryAndEnd(int signal_number) {
    if (const char* name = temporary_to_remove) {
        unlink(name);
    }
    // The signal is blocked while this runs: raised again with its default action, it lands as
    // soon as it is let through.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    raise(signal_number);
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    // Still running: the run is the first process of its PID namespace (a container's entry
    // point), whose signals with the default action the kernel drops. It ends as a shell reports
    // a run ended by that signal.
    _exit(128 + signal_number);
}

// While it lives, a run that an ending signal ends removes the temporary file first. It starts
// with those signals blocked, until the file exists and its name is kept; at its end the previous
// mask and actions come back. A signal the run was started with ignored (SIGHUP under nohup)
// stays ignored. A file-size limit makes a write fail with EFBIG, reported as any failed write,
// instead of ending the run by SIGXFSZ with the temporary file left behind.
class RemovalOnSignals {
  public:
    RemovalOnSignals() {
        sigemptyset(&ending_);
        for (const int signal_number : kEndingSignals) {
            sigaddset(&ending_, signal_number);
        }
        sigprocmask(SIG_BLOCK, &ending_, &previous_mask_);
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndEnd;
        action.sa_mask = ending_;
        for (int i = 0; i < kEndingSignalCount; ++i) {
            sigaction(kEndingSignals[i], nullptr, &previous_actions_[i]);
            if (previous_actions_[i].sa_handler != SIG_IGN) {
                sigaction(kEndingSignals[i], &action, nullptr);
            }
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous_size_action_);
    }
    ~RemovalOnSignals() {
        Hold();
        temporary_to_remove = nullptr;
        // A signal that came while they were blocked lands now, still through the handler, which
        // ends the run even as the first process of a PID namespace.
        sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
        for (int i = 0; i < kEndingSignalCount; ++i) {
            sigaction(kEndingSignals[i], &previous_actions_[i], nullptr);
        }
        sigaction(SIGXFSZ, &previous_size_action_, nullptr);
    }
    RemovalOnSignals(const RemovalOnSignals&) = delete;
    RemovalOnSignals& operator=(const RemovalOnSignals&) = delete;

    // The temporary file `name` has just been created: from now on the signals remove it. The
    // string must stay as it is while this lives.
    void Watch(const std::string& name) {
        temporary_to_remove = name.c_str();
        sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
    }
    // Blocks the signals again, for the rename and what follows it.
    void Hold() { sigprocmask(SIG_BLOCK, &ending_, nullptr); }

  private:
    sigset_t ending_;
    sigset_t previous_mask_;
    struct sigaction previous_actions_[kEndingSignalCount];
    struct sigaction previous_size_action_;
};

// Makes the rename itself last across a crash.
Problem FlushFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return Because("replaced, but its folder cannot be opened to flush it to the disk", errno);
    }
    // Some file systems cannot flush a folder and say so with EINVAL; theirs is not ours to mend.
    const bool flushed = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    close(fd);
    if (!flushed) {
        return Because("replaced, but its folder cannot be flushed to the disk", error);
    }
    return std::nullopt;
}

}  // namespace

Problem ReadWholeFile(const std::string& path, std::string& bytes, FileIdentity& identity) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Because("cannot open it", errno);
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return Because("cannot look it up", error);
    }
    identity = IdentityOf(status);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int error = errno;
            close(fd);
            return Because("cannot read it", error);
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return std::nullopt;
}

Problem ReplaceOutput(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      const FileIdentity& table) {
    std::string target;
    std::optional<struct stat> existing;
    if (Problem problem = FinalTarget(path, target, existing)) {
        return problem;
    }
    // The kernel's own links (/dev/stdout, /proc/self/fd/N) read as no path ("pipe:[1234]") or as
    // a made-up one ("/tmp/x (deleted)"), so the walk by name above cannot follow them; stat()
    // does, and still opens nothing. What it reaches is what the name walk must end at.
    struct stat reached;
    if (stat(path.c_str(), &reached) != 0) {
        if (errno != ENOENT) {
            return Because("cannot look it up", errno);
        }
    } else if (!S_ISREG(reached.st_mode)) {
        return std::string("is ") + KindOf(reached.st_mode) + ", not a regular file; left as it is";
    } else if (!existing || IdentityOf(*existing) != IdentityOf(reached)) {
        return std::string(
            "is a link to a file that its name no longer reaches (deleted or moved away); left as "
            "it is");
    } else if (IdentityOf(reached) == table) {
        return std::string("is the stage table itself; left as it is");
    }

    const std::string folder = FolderPrefix(target);
    SplitMix64 random(
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(getpid()) << 32));
    std::string temporary;
    Problem problem;
    {
        RemovalOnSignals removal;
        int fd = -1;
        for (int tries = 0; fd < 0; ++tries) {
            if (tries == kTemporaryNameTries) {
                return Because("cannot create a temporary file in its folder", EEXIST);
            }
            temporary = folder + TemporaryFileName(random);
            // Mode 0666 less the umask, as for any new file; an existing file's mode comes later.
            fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                return Because("cannot create a temporary file in its folder", errno);
            }
        }
        removal.Watch(temporary);
        problem = Fill(fd, bytes, existing);
        removal.Hold();
        if (!problem && rename(temporary.c_str(), target.c_str()) != 0) {
            problem = Because("cannot replace it", errno);
        }
        if (problem) {
            unlink(temporary.c_str());
        }
    }
    if (problem) {
        return problem;
    }
    return FlushFolder(folder);
}

}  // namespace quorvel::builder
