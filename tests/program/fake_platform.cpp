/*
 * Backs the platform's console and exit calls with in-process state: reads hand out the codes
 * given to SetInput and are counted, written lines are kept, and exit throws Terminated. SetInput
 * goes before each run, since it resets all of this.
 */
#include "fake_platform.h"

#include "platform/platform.h"

namespace quorvel::testing::fake_platform {
namespace {

std::vector<std::int32_t> input;
std::size_t next = 0;
int reads = 0;
std::vector<std::u16string> lines;

}  // namespace

void SetInput(std::vector<std::int32_t> codes) {
    input = std::move(codes);
    next = 0;
    reads = 0;
    lines.clear();
}

int Reads() {
    return reads;
}
const std::vector<std::u16string>& LinesWritten() {
    return lines;
}

}  // namespace quorvel::testing::fake_platform

namespace quorvel::platform {

std::int32_t ConsoleReadChar() {
    using namespace testing::fake_platform;
    ++reads;
    // Once the codes run out, every read gives -1 and is still counted.
    return next < input.size() ? input[next++] : -1;
}

void ConsoleWriteLine(const corlib::String* text) {
    testing::fake_platform::lines.emplace_back(text != nullptr ? text->View() : u"");
}

void TerminateWithCode(std::int32_t exit_code) {
    throw testing::fake_platform::Terminated{exit_code};
}

}  // namespace quorvel::platform
