// The builder's files on Windows.
#include "files.h"

#include "runtime/os/windows_api.h"
#include "runtime/os/windows_text.h"

#include <algorithm>
#include <string_view>

namespace quorvel::builder {
namespace {

// Paths arrive as the C runtime gives the command line: in the ANSI code page.
std::wstring Wide(const std::string& text) {
    return os::Wide(text, CP_ACP);
}

// Our words, then the system's reason.
std::string Because(const char* what, DWORD error) {
    return std::string(what) + ": " + os::ErrorText(error);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    return {
        information.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// The folder part of a path, with its last separator ("" for a name alone).
std::wstring FolderPrefix(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        const bool closed = !Valid() || CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// Opens what `path` names, through its links, without reading or writing it: a folder, a device
// or a pipe opens too, so that it can be told apart and refused. On success `target` is the final
// path of what is there; when nothing is there it is `path` itself.
Problem FinalTarget(const std::wstring& path, const FileIdentity& table, std::wstring& target) {
    Handle handle(CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) {
        const DWORD error = GetLastError();
        // A link whose target is missing names something too: it is not replaced by a file.
        if (error == ERROR_FILE_NOT_FOUND &&
            GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            target = path;
            return std::nullopt;
        }
        return Because("cannot open it", error);
    }
    if (GetFileType(handle.Get()) != FILE_TYPE_DISK) {
        return std::string("is a device or a pipe, not a regular file; left as it is");
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle.Get(), &information) == 0) {
        return Because("cannot look it up", GetLastError());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::string("is a folder, not a regular file; left as it is");
    }
    if (IdentityOf(information) == table) {
        return std::string("is the stage table itself; left as it is");
    }
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(handle.Get(), final_path.data(),
                                      static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return Because("cannot find where its links lead", GetLastError());
        }
        if (length < final_path.size()) {
            final_path.resize(length);
            break;
        }
        final_path.resize(length);  // the size needed, with the terminating null
    }
    target = final_path;
    return std::nullopt;
}

// --- A run ended from the console ----------------------------------------------------------------

// The temporary file's name while it exists; empty otherwise. Set and cleared under the lock,
// which the creation and the rename hold as well, so that the handler below never deletes a name
// before the file under it is ours, nor after the rename has made it OUTPUT.
SRWLOCK temporary_lock = SRWLOCK_INIT;
std::wstring temporary_to_delete;

// Runs on a thread of its own for Ctrl-C, Ctrl-Break or closing the console: deletes the temporary
// file, if there is one, then lets the next handler, the system's own, end the process. A file
// still open for writing goes when the process has ended: it is opened with FILE_SHARE_DELETE for
// this. The handler keeps the lock for good, so that the run stops at its next step (every way on
// from the write takes the lock) instead of failing to rename a file that is gone and saying so
// before the system ends it; nothing takes the lock after the run's own last release.
BOOL WINAPI DeleteTemporaryOnEnd(DWORD) {
    AcquireSRWLockExclusive(&temporary_lock);
    if (!temporary_to_delete.empty()) {
        DeleteFileW(temporary_to_delete.c_str());
    }
    return FALSE;
}

// While it lives, a run that the console ends deletes the temporary file first. It holds the lock
// from before the handler is registered until the file exists and its name is kept, so that a
// handler that runs meanwhile waits for the name instead of finding none and letting the system
// end the process while the file is being made.
class DeletionOnConsoleEnd {
  public:
    DeletionOnConsoleEnd() {
        Hold();
        SetConsoleCtrlHandler(DeleteTemporaryOnEnd, TRUE);
    }
    ~DeletionOnConsoleEnd() {
        Hold();
        temporary_to_delete.clear();
        // Released first: the system calls the handlers while it holds the lock of its list of
        // handlers, which taking the handler out needs too, so a handler waiting for our lock
        // would otherwise wait for ever. One that runs from here on finds no name and keeps the
        // lock; the run takes it no more.
        ReleaseSRWLockExclusive(&temporary_lock);
        SetConsoleCtrlHandler(DeleteTemporaryOnEnd, FALSE);
    }
    DeletionOnConsoleEnd(const DeletionOnConsoleEnd&) = delete;
    DeletionOnConsoleEnd& operator=(const DeletionOnConsoleEnd&) = delete;

    // The temporary file `name` has just been created: from now on the handler deletes it.
    void Watch(const std::wstring& name) {
        temporary_to_delete = name;
        held_ = false;
        ReleaseSRWLockExclusive(&temporary_lock);
    }
    // Takes the lock again, for the rename and what follows it.
    void Hold() {
        if (!held_) {
            AcquireSRWLockExclusive(&temporary_lock);
            held_ = true;
        }
    }

  private:
    bool held_ = false;
};

Problem WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (WriteFile(file, bytes.data() + done, chunk, &written, nullptr) == 0) {
            return Because("cannot write the temporary file", GetLastError());
        }
        done += written;
    }
    return std::nullopt;
}

}  // namespace

Problem ReadWholeFile(const std::string& path, std::string& bytes, FileIdentity& identity) {
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return Because("cannot open it", GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file.Get(), &information) == 0) {
        return Because("cannot look it up", GetLastError());
    }
    identity = IdentityOf(information);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) == 0) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {  // the end of a pipe
                break;
            }
            return Because("cannot read it", error);
        }
        if (read == 0) {
            break;
        }
        bytes.append(buffer, read);
    }
    return std::nullopt;
}

Problem ReplaceOutput(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      const FileIdentity& table) {
    std::wstring target;
    if (Problem problem = FinalTarget(Wide(path), table, target)) {
        return problem;
    }

    const std::wstring folder = FolderPrefix(target);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    SplitMix64 random(static_cast<std::uint64_t>(now.QuadPart) ^
                      (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32));
    std::wstring temporary;
    DeletionOnConsoleEnd deletion;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int tries = 0; created == INVALID_HANDLE_VALUE; ++tries) {
        if (tries == kTemporaryNameTries) {
            return Because("cannot create a temporary file in its folder", ERROR_FILE_EXISTS);
        }
        const std::string name = TemporaryFileName(random);
        temporary = folder + std::wstring(name.begin(), name.end());
        created = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
            error != ERROR_ALREADY_EXISTS) {
            return Because("cannot create a temporary file in its folder", error);
        }
    }
    Handle file(created);
    deletion.Watch(temporary);
    Problem problem = WriteAll(file.Get(), bytes);
    if (!problem && FlushFileBuffers(file.Get()) == 0) {
        problem = Because("cannot flush the temporary file to the disk", GetLastError());
    }
    if (!file.Close() && !problem) {
        problem = Because("cannot close the temporary file", GetLastError());
    }
    deletion.Hold();
    // Write-through: the call returns once the new name is on the disk.
    if (!problem && MoveFileExW(temporary.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        problem = Because("cannot replace it", GetLastError());
    }
    if (problem) {
        DeleteFileW(temporary.c_str());
    }
    return problem;
}

}  // namespace quorvel::builder
