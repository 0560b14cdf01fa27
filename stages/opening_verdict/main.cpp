// Quorvel.Program.Main: the entry of the managed program.
#include "platform/platform.h"
#include "runtime/vm/codegen.h"
#include "stages/stage_pattern.h"

namespace Quorvel {

void Program::Main() {
    quorvel::corlib::String opening =
        quorvel::runtime::codegen::StringLiteral(quorvel::stages::kOpeningLiteral);
    quorvel::platform::ConsoleWriteLine(&opening);
    StageRow<0>::Gate<0>();  // the entry gate decides before anything is read
}

}  // namespace Quorvel
