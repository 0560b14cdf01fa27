// Reads a stage-table file (the deployment's plain-text description of the chain) into the data
// the metadata writer lays out. The README's section "Stage tables and the metadata builder"
// describes the line forms.
//
// Gates that no `marker` line names get a literal made here: exactly kAcceptedLength UTF-16 units
// where the gate accepts, a length from 1 to 20 other than that where it does not, in letters and
// digits. The literals come from a generator seeded by a hash of the whole text, so one text always
// makes the same table.
//
// Error messages never repeat the text of a line: stage, marker and answer lines hold the
// deployment's secret.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "stage_table_data.h"

namespace quorvel::builder {

struct ParseError {
    std::size_t line;  // 1-based; a missing line is reported at the line after the last one
    std::string message;
};

// Returns the table or the first error.
std::variant<StageTableData, ParseError> ParseStageTable(std::string_view text);

// The first gate that no input can get past, so that the verdict is out of reach, judged by the
// literals the table ends up with. When Gate00_00 accepts: the first stage from 01 to 34 none of
// whose gates accepts, or nothing when every stage accepts some code. When Gate00_00 refuses: 0
// (the entry gate itself) if the 'entry:' line said accept, so that a 'marker 00 00' line closed
// it; nothing after 'entry: reject' (a deployment that refuses everything on purpose).
std::optional<int> StageBlockingTheVerdict(const StageTableData& table);

}  // namespace quorvel::builder
