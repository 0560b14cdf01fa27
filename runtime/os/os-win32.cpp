// The operating-system layer on Windows.
#include "os.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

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

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string ErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    return text.empty() ? "error " + std::to_string(error) : Utf8(text);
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
    if (!ReadFile(handle, buffer.data(), want, &got, nullptr)) {
        DWORD error = GetLastError();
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
    while (!bytes.empty()) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), want, &written, nullptr)) {
            return {false, ErrorText(GetLastError())};
        }
        if (written == 0) {
            return {false, "nothing was written"};
        }
        bytes = bytes.subspan(written);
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
