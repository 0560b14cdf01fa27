// Stages 04 to 11: the gates of characters 4 to 11. Stage11 reads the twelfth character and hands
// it to the gates of stage 12.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

template struct StageRow<4>;
template struct StageRow<5>;
template struct StageRow<6>;
template struct StageRow<7>;
template struct StageRow<8>;
template struct StageRow<9>;
template struct StageRow<10>;
template struct StageRow<11>;

}  // namespace Quorvel
