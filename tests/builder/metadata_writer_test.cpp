// The size check that the builder makes before it writes a metadata file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "tools/metadata_builder/metadata_writer.h"

namespace quorvel::builder {
namespace {

constexpr std::uint64_t kLargestFile = std::numeric_limits<std::uint32_t>::max();

TEST(MetadataFileSize, IsTheSizeOfTheFileTheWriterMakes) {
    StageTableData empty;
    StageTableData odd;  // odd lengths leave the literal data at no multiple of 4
    odd.opening = u"Opening";
    odd.verdict = std::u16string(4097, u'v');
    for (int stage = 0; stage < stages::kStageCount; ++stage) {
        for (int code = 0; code < stages::kCodeCount; ++code) {
            odd.markers[stage][code] = std::u16string(1 + (stage + code) % 20, u'm');
        }
    }
    for (const StageTableData* table : {&empty, &odd}) {
        const std::optional<std::uint32_t> size = MetadataFileSize(*table);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(*size, WriteMetadata(*table).size());
    }
}

TEST(MetadataFileSize, RefusesFilesPastTheFormatsLimit) {
    // Texts are two bytes a code unit, after a fixed part.
    const std::uint64_t fixed = *MetadataFileSize(0);
    const std::uint64_t most = (kLargestFile - fixed) / 2;
    EXPECT_EQ(MetadataFileSize(1), fixed + 2);
    EXPECT_EQ(MetadataFileSize(most), fixed + 2 * most);
    EXPECT_EQ(MetadataFileSize(most + 1), std::nullopt);
    // An opening of 2 GiB of code units (4 GiB of data), and sums that would wrap in 64 bits.
    for (const std::uint64_t units : {std::uint64_t{1} << 31, std::uint64_t{1} << 63,
                                      std::numeric_limits<std::uint64_t>::max()}) {
        EXPECT_EQ(MetadataFileSize(units), std::nullopt) << units;
    }
}

}  // namespace
}  // namespace quorvel::builder
