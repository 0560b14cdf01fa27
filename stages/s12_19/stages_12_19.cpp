// Stages 12 to 19: the gates of characters 12 to 19. Stage19 reads the twentieth character and
// hands it to the gates of stage 20.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

template struct StageRow<12>;
template struct StageRow<13>;
template struct StageRow<14>;
template struct StageRow<15>;
template struct StageRow<16>;
template struct StageRow<17>;
template struct StageRow<18>;
template struct StageRow<19>;

}  // namespace Quorvel
