// A deployment made for one test: a folder holding a copy of the program and, beside it,
// Data/Metadata/global-metadata.dat built from a stage table, as a deployer would ship it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace quorvel::testing {

class Deployment {
  public:
    // Built from the text of a stage-table file.
    static Deployment FromStageTable(const std::string& stage_table);
    // With the given bytes as its metadata file.
    static Deployment WithMetadata(const std::string& metadata_bytes);
    // With no metadata file at all.
    static Deployment WithoutMetadata();

    const std::string& Folder() const { return folder_->Path(); }
    // The full path of the metadata file, as the program names it.
    std::string MetadataPath() const;
    std::string ProgramPath() const;

    RunResult Run(const RunOptions& options) const;
    RunResult Run(const std::string& input) const;

  private:
    Deployment();
    std::shared_ptr<TemporaryFolder> folder_;
};

// The metadata file for a stage-table text, as the builder makes it.
std::string MetadataFor(const std::string& stage_table);

// The program's output for the given lines: each ends in CR LF.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace quorvel::testing
