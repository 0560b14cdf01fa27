// Stage 34 and the verdict writers: the gates of character 34, and Stage34, which reads the 35th
// character and hands every code from 0 to 255 to the verdict writer of that code.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

template struct StageRow<34>;

const Targets VerdictWriters::writers =
    detail::VerdictWritersOf(std::make_index_sequence<quorvel::stages::kCodeCount>{});

}  // namespace Quorvel
