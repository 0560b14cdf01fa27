// libFuzzer mutations for the metadata fuzzer. The inputs that reach past the loader's first
// checks are whole metadata files (over half a megabyte) with a number or two changed, and
// byte-level mutations of so large an input seldom hit a field with a value that matters. Most
// mutations here therefore set one 32-bit number of the header or of a record section (which
// the header locates) to a value near its old one, within the file's size, or large; the rest
// are libFuzzer's own. Afterwards the file's checksum is made to fit again, seven times in eight,
// so that most mutated files get past the checksum to the checks of the fields they changed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "runtime/vm/checksum.h"
#include "runtime/vm/metadata_format.h"

namespace {

namespace md = quorvel::runtime::metadata;

// The byte offset of a number to change: in the header, or in one of the record sections when
// the header places it inside the file.
std::size_t PickField(const std::uint8_t* data, std::size_t size, std::mt19937& random) {
    md::Header header;
    std::memcpy(&header, data, sizeof header);
    const md::Section sections[] = {header.assemblies, header.classes, header.methods,
                                    header.literals};
    const std::size_t record_sizes[] = {sizeof(md::AssemblyRecord), sizeof(md::ClassRecord),
                                        sizeof(md::MethodRecord), sizeof(md::LiteralRecord)};
    const std::size_t pick = random() % 5;
    if (pick < 4) {
        const std::uint64_t begin = sections[pick].offset;
        const std::uint64_t words =
            std::uint64_t{sections[pick].size} * record_sizes[pick] / sizeof(std::uint32_t);
        if (words > 0 && begin % 4 == 0 && begin + 4 * words <= size) {
            return static_cast<std::size_t>(begin + 4 * (random() % words));
        }
    }
    return 4 * (random() % (sizeof header / 4));
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

std::size_t Resummed(std::uint8_t* data, std::size_t size, std::mt19937& random) {
    if (size >= sizeof(md::Header) && random() % 8 != 0) {
        md::StoreFileChecksum({data, size});
    }
    return size;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
    std::mt19937 random(seed);
    auto below = [&random](std::size_t bound) { return random() % bound; };
    if (size < sizeof(md::Header) || below(4) == 0) {
        return Resummed(data, LLVMFuzzerMutate(data, size, max_size), random);
    }
    const std::size_t at = PickField(data, size, random);
    std::uint32_t value;
    std::memcpy(&value, data + at, sizeof value);
    switch (below(6)) {
        case 0:
            value += 1 + static_cast<std::uint32_t>(below(4));
            break;
        case 1:
            value -= 1 + static_cast<std::uint32_t>(below(4));
            break;
        case 2:  // an offset or a size in bytes
            value = static_cast<std::uint32_t>(below(size + 1));
            break;
        case 3:  // a length in UTF-16 units, or a count of records
            value = static_cast<std::uint32_t>(below(size / 2 + 1));
            break;
        case 4:  // large enough to overflow a sum or a product
            value = 0xFFFFFFFFu >> below(32);
            break;
        default:
            value ^= 1u << below(32);
            break;
    }
    std::memcpy(data + at, &value, sizeof value);
    return Resummed(data, size, random);
}
