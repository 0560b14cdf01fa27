// The operating-system layer on Windows.
#include "os.h"

#include "windows_api.h"
#include "windows_text.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel::os {
namespace {

HANDLE HandleOf(StandardStream stream) {
    switch (stream) {
        case StandardStream::Input:
            return GetStdHandle(STD_INPUT_HANDLE);
        case StandardStream::Output:
            return GetStdHandle(STD_OUTPUT_HANDLE);
        case StandardStream::Error:
            return GetStdHandle(STD_ERROR_HANDLE);
    }
    return nullptr;
}

bool IsUsable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Whether the handle may only append: it holds the right to append without the right to write
// anywhere. Asked of the system's native interface, which kernel32 does not expose.
bool IsAppendOnly(HANDLE handle) {
    struct IoStatusBlock {
        void* status;
        ULONG_PTR information;
    };
    using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);
    constexpr int kFileAccessInformation = 8;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return false;
    }
    auto query = reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationFile")));
    if (query == nullptr) {
        return false;
    }
    IoStatusBlock status{};
    ACCESS_MASK access = 0;
    if (query(handle, &status, &access, sizeof access, kFileAccessInformation) != 0) {
        return false;
    }
    return (access & FILE_APPEND_DATA) != 0 && (access & FILE_WRITE_DATA) == 0;
}

// A pipe handed over in no-wait mode (PIPE_NOWAIT, set by SetNamedPipeHandleState; anonymous
// pipes are named pipes too) refuses a read while it is empty (ERROR_NO_DATA) and takes fewer
// bytes than asked, or none, while it is full. Windows offers nothing to wait on until such a pipe
// can be read or written: the handle is not signalled by data or room, and overlapped waits need
// a handle opened for them. Nor is the mode switched: it belongs to the pipe's end, which the
// parent shares and may rely on. So the wait is a short sleep, growing from 1 ms to 32 ms while
// nothing moves, before trying again; each try also finds out when the other end has gone.
class Pause {
  public:
    void Wait() {
        Sleep(delay_);
        delay_ = std::min<DWORD>(delay_ * 2, kLongest);
    }

  private:
    static constexpr DWORD kLongest = 32;
    DWORD delay_ = 1;
};

bool IsPipe(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_PIPE;
}

class MappedFile final : public FileContents {
  public:
    MappedFile(const void* view, std::size_t size) : view_(view), size_(size) {}
    ~MappedFile() override { UnmapViewOfFile(view_); }
    std::span<const std::uint8_t> Bytes() const override {
        return {static_cast<const std::uint8_t*>(view_), size_};
    }

  private:
    const void* view_;
    std::size_t size_;
};

}  // namespace

ReadResult Read(StandardStream stream, std::span<std::uint8_t> buffer) {
    HANDLE handle = HandleOf(stream);
    if (!IsUsable(handle)) {
        return {ReadStatus::Failed, 0};
    }
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    DWORD got = 0;
    Pause pause;
    while (!ReadFile(handle, buffer.data(), want, &got, nullptr)) {
        DWORD error = GetLastError();
        if (error == ERROR_NO_DATA && IsPipe(handle)) {
            pause.Wait();  // a pipe in no-wait mode, empty for now
            continue;
        }
        if (error == ERROR_BROKEN_PIPE) {
            return {ReadStatus::BrokenPipe, 0};
        }
        if (error == ERROR_HANDLE_EOF) {
            return {ReadStatus::EndOfInput, 0};
        }
        return {ReadStatus::Failed, 0};
    }
    if (got == 0) {
        return {ReadStatus::EndOfInput, 0};
    }
    return {ReadStatus::Data, got};
}

WriteResult WriteAll(StandardStream stream, std::span<const std::uint8_t> bytes) {
    HANDLE handle = HandleOf(stream);
    if (!IsUsable(handle)) {
        return {false, ErrorText(ERROR_INVALID_HANDLE)};
    }
    Pause pause;
    while (!bytes.empty()) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
        DWORD written = 0;
        // A pipe whose reader has gone fails here (ERROR_NO_DATA, ERROR_BROKEN_PIPE).
        if (!WriteFile(handle, bytes.data(), want, &written, nullptr)) {
            return {false, ErrorText(GetLastError())};
        }
        if (written == 0) {
            if (!IsPipe(handle)) {
                return {false, "nothing was written"};
            }
            pause.Wait();  // a pipe in no-wait mode, full for now
            continue;
        }
        bytes = bytes.subspan(written);
        pause = Pause();
    }
    return {true, {}};
}

bool IsFilePastStart(StandardStream stream) {
    HANDLE handle = HandleOf(stream);
    if (!IsUsable(handle) || GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    LARGE_INTEGER size{};
    if (IsAppendOnly(handle)) {
        return GetFileSizeEx(handle, &size) && size.QuadPart > 0;
    }
    LARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handle, zero, &position, FILE_CURRENT) && position.QuadPart > 0;
}

std::uint32_t ConsoleInputCodePage() {
    return GetConsoleCP();
}
std::uint32_t ConsoleOutputCodePage() {
    return GetConsoleOutputCP();
}

void PrepareProcess() {}

std::string ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return Utf8(std::wstring(buffer.data(), length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

char PathSeparator() {
    return '\\';
}

void ExitProcess(int code) {
    std::exit(code);
}

OpenResult OpenWholeFile(const std::string& path) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {OpenStatus::CannotOpen, nullptr, ErrorText(GetLastError())};
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return {OpenStatus::CannotOpen, nullptr, "not a regular file"};
    }
    if (size.QuadPart == 0) {
        CloseHandle(file);
        return {OpenStatus::Ok, std::make_unique<EmptyFileContents>(), {}};
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (mapping == nullptr) {
        return {OpenStatus::ReadFailed, nullptr, ErrorText(error)};
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    error = GetLastError();
    CloseHandle(mapping);
    if (view == nullptr) {
        return {OpenStatus::ReadFailed, nullptr, ErrorText(error)};
    }
    return {OpenStatus::Ok,
            std::make_unique<MappedFile>(view, static_cast<std::size_t>(size.QuadPart)),
            {}};
}

}  // namespace quorvel::os
