// Stages 00 to 03: the entry gate's stage and the gates of characters 1 to 3. Stage00 reads the
// first character; Stage03 reads the fourth and hands it to the gates of stage 04.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

template struct StageRow<0>;
template struct StageRow<1>;
template struct StageRow<2>;
template struct StageRow<3>;
template void StageRow<0>::Gate<0>();  // the entry gate, which Main runs

}  // namespace Quorvel
