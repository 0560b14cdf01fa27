// What a deployment supplies: the texts of the opening and the verdict line and the exact marker
// literal of every gate. The metadata writer turns it into the runtime's metadata file.
#pragma once

#include <array>
#include <string>

#include "stages/stage_table.h"

namespace quorvel::builder {

struct StageTableData {
    std::u16string opening;
    std::u16string verdict;
    // What the 'entry:' line said; a 'marker 00 00' line may still give Gate00_00 a literal that
    // does otherwise.
    bool entry_accepts = false;
    // markers[stage][code]: the marker literal of GateNN_XX.
    std::array<std::array<std::u16string, stages::kCodeCount>, stages::kStageCount> markers;
};

}  // namespace quorvel::builder
