// Loads a stage table into the runtime inside the test process and runs Main on chosen codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/metadata_builder/stage_table_data.h"

namespace quorvel::testing {

// A table whose gates accept exactly the characters of `answer` (34 codes) at stages 01 to 34,
// with the entry gate open; every other marker literal is one unit long.
builder::StageTableData TableAccepting(const std::u16string& answer);

// Writes the table's metadata and binds it to the program's code in this process, in a domain of
// that name (null as il2cpp_init(NULL) would pass it).
void Load(const builder::StageTableData& table, const char* domain_name = "test");

struct Outcome {
    enum class End { Verdict, Rejected, OutOfRange } end;
    int reads;
    std::vector<std::u16string> lines;
    std::string raising_method;  // for OutOfRange
    std::int32_t exit_code = 0;  // for Rejected
};

// Runs Quorvel.Program.Main with the fake platform handing out the codes.
Outcome RunMain(std::vector<std::int32_t> codes);

std::vector<std::int32_t> Codes(const std::u16string& text);

}  // namespace quorvel::testing
