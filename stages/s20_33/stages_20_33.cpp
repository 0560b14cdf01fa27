// Stages 20 to 33: the gates of characters 20 to 33. Stage33 reads the 34th character and hands
// it to the gates of stage 34.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

template struct StageRow<20>;
template struct StageRow<21>;
template struct StageRow<22>;
template struct StageRow<23>;
template struct StageRow<24>;
template struct StageRow<25>;
template struct StageRow<26>;
template struct StageRow<27>;
template struct StageRow<28>;
template struct StageRow<29>;
template struct StageRow<30>;
template struct StageRow<31>;
template struct StageRow<32>;
template struct StageRow<33>;

}  // namespace Quorvel
