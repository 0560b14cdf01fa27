// Stage 34 and the verdict writers: the gates of character 34, and Stage34, which reads the 35th
// character and hands every code from 0 to 255 to the verdict writer of that code.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

template struct StageRow<34>;

MethodPointer VerdictWriters::VerdictCode(std::uint32_t code) {
    return detail::Choose<detail::VerdictWritersOf, 0, quorvel::stages::kCodeCount>(code);
}

}  // namespace Quorvel
