// Quorvel.Program.Main: the entry of the managed program.
#include "stages/stage_pattern_definitions.h"

namespace Quorvel {

void Program::Main() {
    quorvel::corlib::String opening =
        quorvel::runtime::codegen::StringLiteral(quorvel::stages::kMainMethodIndex);
    quorvel::platform::ConsoleWriteLine(&opening);
    StageRow<0>::Gate<0>();  // the entry gate decides before anything is read
}

}  // namespace Quorvel
