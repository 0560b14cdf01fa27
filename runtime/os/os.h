// Every call into the operating system goes through this header, or call_stack.h for the call
// stack. There is one implementation for POSIX systems (os-posix.cpp) and one for Windows
// (os-win32.cpp); nothing above this layer includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quorvel::os {

enum class StandardStream { Input, Output, Error };

enum class ReadStatus {
    Data,        // at least one byte was read
    EndOfInput,  // the stream is at its end
    BrokenPipe,  // the writer of a pipe has gone
    Failed,      // any other input/output error
};

struct ReadResult {
    ReadStatus status;
    std::size_t bytes;  // bytes placed in the buffer; nonzero only with ReadStatus::Data
};

// One read of at most buffer.size() bytes. It waits until there is something to read or the
// input has ended, also when the handle was handed over in non-blocking mode; an interrupted read
// is retried.
ReadResult Read(StandardStream stream, std::span<std::uint8_t> buffer);

struct WriteResult {
    bool ok;
    std::string error;  // what the system said, when !ok
};

// Writes every byte, retrying interrupted and partial writes and waiting for room where the
// handle, in non-blocking mode, has none for the moment. A write to a pipe whose reader has gone
// comes back as an error, never as a signal (see PrepareProcess).
WriteResult WriteAll(StandardStream stream, std::span<const std::uint8_t> bytes);

// True when the stream is a seekable file whose next write lands past its first byte: a file
// opened for appending that already has content, or one positioned after its start.
bool IsFilePastStart(StandardStream stream);

// The console's input and output code pages; 0 where there is no console code page (always on
// POSIX systems, and on Windows for a process without a console).
std::uint32_t ConsoleInputCodePage();
std::uint32_t ConsoleOutputCodePage();

// Process-wide set-up, done first thing when the runtime starts, before anything is written: on
// POSIX systems a write must fail with an error instead of killing the process by a signal (a
// pipe whose reader has gone, a file past the size limit).
void PrepareProcess();

// Full path of the running executable in UTF-8, or an empty string when it cannot be found.
std::string ExecutablePath();

// The separator between the folders of a path on this system.
char PathSeparator();

// Ends the process through the system's standard exit with the given code.
[[noreturn]] void ExitProcess(int code);

// A whole file, read-only, held in memory for as long as the object lives.
class FileContents {
  public:
    virtual ~FileContents() = default;
    virtual std::span<const std::uint8_t> Bytes() const = 0;
};

// The contents of an empty file, which there is nothing of to map.
class EmptyFileContents final : public FileContents {
  public:
    std::span<const std::uint8_t> Bytes() const override { return {}; }
};

enum class OpenStatus { Ok, CannotOpen, ReadFailed };

struct OpenResult {
    OpenStatus status;
    std::unique_ptr<FileContents> contents;  // set only with OpenStatus::Ok
    std::string error;                       // what the system said otherwise
};

// Opens a regular file by its UTF-8 path and maps or reads all of it. A folder, a missing file,
// a loop of symbolic links or a file without read permission is CannotOpen.
OpenResult OpenWholeFile(const std::string& path);

}  // namespace quorvel::os
