/*
 * Tests ConsoleWriter, which encodes each line, adds CR LF, and hands the bytes to an output
 * handle before WriteLine returns, raising IOException when the handle fails. CapturedOutput fakes
 * record the bytes and the write count, and can act as a file already past its start or as a
 * failing handle. The standard-output tests point the process's real standard output at a pipe or
 * file through StandardOutputReplaced. They write through StandardOutputHandle by way of
 * WriteLineTo and check what arrives: a pipe whose reader is gone, a pipe that takes a long line
 * only in pieces, and files where the preamble may appear only at offset zero.
 */
#include "runtime/corlib/console_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/corlib/exception.h"
#include "tests/support/fake_handles.h"

#ifdef _WIN32
#include "runtime/os/windows_api.h"
#include "tests/support/no_wait_pipe.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace quorvel::corlib {
namespace {

using testing::Bytes;
using testing::CapturedOutput;

// Wraps the code units of a u16string as a String by data pointer and length, with the length
// narrowed to 32 bits.
String Text(const std::u16string& text) {
    return String{text.data(), static_cast<std::int32_t>(text.size())};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The two bytes the default encoding writes at the end of every line.
const Bytes kCrLf = {0x0D, 0x0A};

// A line far longer than a small pipe holds, and the bytes it becomes in the default encoding.
struct LongLine {
    std::u16string text;
    std::string bytes;

    // Builds 200000 letters cycling a to z. Each code unit is narrowed to one byte, which matches
    // the default encoding only because every letter is ASCII; the CR LF the writer appends is
    // added after.
    LongLine() {
        for (int i = 0; i < 200000; ++i) {
            text.push_back(static_cast<char16_t>(u'a' + i % 26));
        }
        bytes.assign(text.begin(), text.end());
        bytes += "\r\n";
    }
};

TEST(ConsoleWriter, EndsEachLineWithCarriageReturnAndLineFeed) {
    CapturedOutput output;
    ConsoleWriter writer(output, DefaultEncoding());
    std::u16string hello = u"Hi \u00E9";
    String text = Text(hello);
    // A null String pointer writes an empty line, so only CR LF goes out.
    writer.WriteLine(&text);
    writer.WriteLine(nullptr);
    EXPECT_EQ(output.Written(), Concat({{'H', 'i', ' ', 0xC3, 0xA9}, kCrLf, kCrLf}));
    EXPECT_EQ(output.Writes(), 2);  // every line reaches the handle before WriteLine returns
}

struct PreambleCase {
    const char* name;
    std::uint32_t code_page;
    bool past_start;
    Bytes expected;  // for the lines "A" and "B"
};

// The preamble goes out once, before the first line, and only when the output is not already past
// the start of a file.
TEST(ConsoleWriter, WritesThePreambleBeforeTheFirstLineOnly) {
    // Code pages 437 and 1252 have no preamble. Code page 1200 writes two bytes per code unit, CR
    // and LF included, after its two-byte mark.
    const std::vector<PreambleCase> cases = {
        {"65001", 65001, false, {0xEF, 0xBB, 0xBF, 'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A}},
        {"65001 past the start of a file", 65001, true, {'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A}},
        {"437", 437, false, {'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A}},
        {"1252", 1252, false, {'A', 0x0D, 0x0A, 'B', 0x0D, 0x0A}},
        {"1200", 1200, false, {0xFF, 0xFE, 'A', 0, 0x0D, 0, 0x0A, 0, 'B', 0, 0x0D, 0, 0x0A, 0}},
    };
    for (const PreambleCase& c : cases) {
        CapturedOutput output(c.past_start);
        ConsoleWriter writer(output, *EncodingForCodePage(c.code_page));
        std::u16string a = u"A", b = u"B";
        String line_a = Text(a), line_b = Text(b);
        writer.WriteLine(&line_a);
        writer.WriteLine(&line_b);
        EXPECT_EQ(output.Written(), c.expected) << c.name;
    }
    // The default encoding carries no preamble, so a bare empty line gives just CR LF.
    CapturedOutput output;
    ConsoleWriter writer(output, DefaultEncoding());
    writer.WriteLine(nullptr);
    EXPECT_EQ(output.Written(), kCrLf) << "default encoding";
}

TEST(ConsoleWriter, FailedWriteRaisesIOException) {
    // The second argument makes the fake's write fail. The test then expects an IOException whose
    // message mentions a broken pipe.
    CapturedOutput output(false, true);
    ConsoleWriter writer(output, DefaultEncoding());
    try {
        writer.WriteLine(nullptr);
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.TypeName(), "System.IO.IOException");
        EXPECT_NE(e.Message().find("Broken pipe"), std::string::npos);
    }
}

#ifdef _WIN32
using StandardOutputTarget = HANDLE;
// Puts a handle in the place of standard output for the life of the object.
class StandardOutputReplaced {
  public:
    // Saves the current standard-output handle before replacing it, so the destructor can put it
    // back.
    explicit StandardOutputReplaced(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~StandardOutputReplaced() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

  private:
    HANDLE saved_;
};

#else
using StandardOutputTarget = int;
// Puts a descriptor in the place of standard output for the life of the object.
class StandardOutputReplaced {
  public:
    // stdio's buffer is flushed before dup2, so text already printed goes to the old target rather
    // than into the test's pipe or file. The saved duplicate keeps the original open until the
    // destructor restores it.
    explicit StandardOutputReplaced(int descriptor) : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        dup2(descriptor, STDOUT_FILENO);
    }
    ~StandardOutputReplaced() {
        // Restoring through dup2 also closes the swapped-in copy, so afterwards the test's own
        // descriptor is the only one left open on the pipe or file.
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

#endif

// Writes one line through the real standard-output handle, with `target` in its place; the
// IOException's message, or "" when the line went out.
std::string WriteLineTo(StandardOutputTarget target, const String* text) {
    // The swap lasts only for this call, so the target is released from standard output before the
    // caller closes it.
    StandardOutputReplaced replaced(target);
    StandardOutputHandle handle;
    ConsoleWriter writer(handle, DefaultEncoding());
    try {
        writer.WriteLine(text);
    } catch (const IOException& e) {
        return e.Message();
    }
    return "";
}

#ifndef _WIN32
TEST(StandardOutput, WriteToAPipeWhoseReaderHasGoneRaisesInsteadOfKillingTheProcess) {
    // Prepares the process before the write. The test expects an IOException message rather than
    // the process dying when the reader end is already closed.
    os::PrepareProcess();
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    EXPECT_NE(WriteLineTo(pipe_ends[1], nullptr), "");
    close(pipe_ends[1]);
}

// A pipe in non-blocking mode, as a parent may hand one over, that holds far less than the line:
// the system takes the line in pieces, refusing more while the pipe is full, and every byte must
// still come out, in order.
TEST(StandardOutput, ALineANonBlockingPipeTakesInPiecesArrivesWhole) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
#ifdef F_SETPIPE_SZ
    // Shrinks the pipe to 4096 bytes where the platform offers that, so the 200000-byte line
    // cannot fit at once.
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
#endif
    // Only the write end is non-blocking, so a full pipe refuses the write rather than waiting.
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    std::string received;
    // Drains the pipe until read returns 0, retrying after EINTR and stopping on any other error.
    // End of file arrives only once every write-end copy is closed, which the restore in
    // WriteLineTo and the close below ensure.
    std::thread reader([&received, read_end = ends[0]] {
        char buffer[1000];
        for (ssize_t n; (n = read(read_end, buffer, sizeof buffer)) != 0;) {
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
            } else if (errno != EINTR) {
                break;
            }
        }
    });
    LongLine line;
    String text = Text(line.text);
    const std::string failure = WriteLineTo(ends[1], &text);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    // An empty message means that no IOException was raised although the pipe refused writes while
    // it was full.
    EXPECT_EQ(failure, "");
    EXPECT_EQ(received.size(), line.bytes.size());
    EXPECT_TRUE(received == line.bytes) << "bytes lost or out of order";
}

// Opens a new file holding the given bytes, the way a shell redirection would.
int OpenFileWith(const std::string& content, int flags) {
    // mkstemp replaces the trailing X's with a unique name and creates the file.
    char name[] = "/tmp/quorvel-writer-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    // The file is reopened with the case's flags, then unlinked at once, so it disappears when the
    // returned descriptor closes. A failed open returns -1, which the caller checks.
    fd = open(name, flags);
    unlink(name);
    return fd;
}

TEST(StandardOutput, NoPreambleForAFileThatAlreadyHasContent) {
    struct Case {
        const char* name;
        std::string content;
        int flags;
        bool past_start;
    };
    // With O_APPEND, writes land at the end, so existing content puts them past the start. Plain
    // O_RDWR opens at offset 0 and writes over the old bytes, so the preamble is still due.
    const std::vector<Case> cases = {
        {"appending to a file with content", "old\n", O_RDWR | O_APPEND, true},
        {"appending to an empty file", "", O_RDWR | O_APPEND, false},
        {"overwriting from the start", "old\n", O_RDWR, false},
    };
    for (const Case& c : cases) {
        int fd = OpenFileWith(c.content, c.flags);
        ASSERT_GE(fd, 0);
        {
            StandardOutputReplaced replaced(fd);
            EXPECT_EQ(os::IsFilePastStart(os::StandardStream::Output), c.past_start) << c.name;
            StandardOutputHandle handle;
            ConsoleWriter writer(handle, *EncodingForCodePage(65001));
            writer.WriteLine(nullptr);
        }
        char head[3] = {};
        // Reads from offset 0 regardless of the descriptor's position. Every case ends with at
        // least three bytes, old content or preamble plus CR LF.
        EXPECT_EQ(pread(fd, head, 3, 0), 3);
        // 0xEF is the first byte of the 65001 preamble shown in the encoding tests.
        bool starts_with_preamble = static_cast<std::uint8_t>(head[0]) == 0xEF;
        EXPECT_EQ(starts_with_preamble, !c.past_start) << c.name;
        close(fd);
    }
}
#else
TEST(StandardOutput, WriteToAPipeWhoseReaderHasGoneRaises) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    CloseHandle(read_end);
    EXPECT_NE(WriteLineTo(write_end, nullptr), "");
    CloseHandle(write_end);
}

// A pipe in no-wait mode takes only what fits and nothing while it is full; every byte of a line
// longer than it holds must still come out, in order, while a reader drains it.
TEST(StandardOutput, ALineAPipeInNoWaitModeTakesInPiecesArrivesWhole) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // The write end is in no-wait mode with a 4096-byte buffer.
    ASSERT_TRUE(testing::CreateNoWaitPipe(&read_end, &write_end, 4096, testing::NoWaitEnd::Write));
    LongLine line;
    // The pipe really is in no-wait mode: it takes less than the whole line.
    DWORD written = 0;
    // This direct probe write must succeed yet take fewer bytes than the line, which confirms the
    // no-wait behaviour. The bytes it did take stay in the pipe.
    ASSERT_TRUE(WriteFile(write_end, line.bytes.data(), static_cast<DWORD>(line.bytes.size()),
                          &written, nullptr));
    ASSERT_LT(written, line.bytes.size());
    std::string received;
    // Reads until ReadFile fails, which happens once the write end is closed and the pipe is
    // empty.
    std::thread reader([&received, read_end] {
        char buffer[1000];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr)) {
            received.append(buffer, got);
        }
    });
    String text = Text(line.text);
    const std::string failure = WriteLineTo(write_end, &text);
    CloseHandle(write_end);
    reader.join();
    CloseHandle(read_end);
    EXPECT_EQ(failure, "");
    // The reader first drains the probe's partial bytes, then the full line written through
    // standard output.
    std::string expected = line.bytes.substr(0, written) + line.bytes;
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "bytes lost or out of order";
}

TEST(StandardOutput, NoPreambleForAFileThatAlreadyHasContent) {
    struct Case {
        const char* name;
        std::string content;
        DWORD access;
        bool seek_to_end;
        bool past_start;
    };
    // FILE_APPEND_DATA writes at the end, so content makes it past the start. Plain GENERIC_WRITE
    // starts at offset 0 unless the case seeks to the end first.
    const std::vector<Case> cases = {
        {"appending to a file with content", "old\r\n", FILE_APPEND_DATA, false, true},
        {"appending to an empty file", "", FILE_APPEND_DATA, false, false},
        {"positioned after the content", "old\r\n", GENERIC_WRITE, true, true},
        {"overwriting from the start", "old\r\n", GENERIC_WRITE, false, false},
    };
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    for (const Case& c : cases) {
        // Passing 0 as the unique value makes GetTempFileNameW create an empty file with a new
        // name.
        ASSERT_NE(GetTempFileNameW(folder, L"qvl", 0, name), 0u);
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, c.content.data(), static_cast<DWORD>(c.content.size()), &written, nullptr);
        CloseHandle(file);
        // Reopened with the case's access plus read, so the writer's check can inspect the file.
        file = CreateFileW(name, c.access | GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.name;
        if (c.seek_to_end) {
            SetFilePointer(file, 0, nullptr, FILE_END);
        }
        {
            StandardOutputReplaced replaced(file);
            EXPECT_EQ(os::IsFilePastStart(os::StandardStream::Output), c.past_start) << c.name;
            StandardOutputHandle handle;
            ConsoleWriter writer(handle, *EncodingForCodePage(65001));
            writer.WriteLine(nullptr);
        }
        CloseHandle(file);
        // Reopened for reading from the start to look at the first bytes; the file is deleted
        // right after.
        file = CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        unsigned char head[3] = {};
        DWORD got = 0;
        ReadFile(file, head, 3, &got, nullptr);
        CloseHandle(file);
        DeleteFileW(name);
        EXPECT_EQ(head[0] == 0xEF, !c.past_start) << c.name;
    }
}
#endif

}  // namespace
}  // namespace quorvel::corlib
