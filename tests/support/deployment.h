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
    // Built from the text of a stage-table file, in a folder of the given name, if any.
    static Deployment FromStageTable(const std::string& stage_table,
                                     const std::string& folder_name = "");
    // With the given bytes as its metadata file.
    static Deployment WithMetadata(const std::string& metadata_bytes);
    // With no metadata file at all.
    static Deployment WithoutMetadata();

    const std::string& Folder() const { return folder_path_; }
    // The full path of the metadata file on this host.
    std::string MetadataPath() const;
    // A path on this host as the program under test names it.
    static std::string ProgramsName(const std::string& host_path);
    std::string ProgramPath() const;

    RunResult Run(const RunOptions& options) const;
    RunResult Run(const std::string& input) const;

  private:
    explicit Deployment(const std::string& folder_name = "");
    std::shared_ptr<TemporaryFolder> root_;
    std::string folder_path_;
};

// The words that start the program under test, or another program of its system: none for a
// native build; Wine, with its diagnostics off, for a Windows build.
std::vector<std::string> LaunchPrefix();

// Whether the program under test is a Windows build, run through Wine.
bool IsUnderWine();

// A run that ended by itself: no signal, no time-out, no sanitizer report on standard error.
bool EndedCleanly(const RunResult& result);

// The program's output for the given lines: each ends in CR LF.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace quorvel::testing
