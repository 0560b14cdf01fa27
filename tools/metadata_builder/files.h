// The builder's two files on the operating system: the stage table it reads, and the metadata
// file it puts in the place of OUTPUT. One implementation file per kind of system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "split_mix64.h"

namespace quorvel::builder {

// Which file an opened file is, whatever name or link led to it.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A message when it fails, with the system's reason at its end ("cannot read it: Is a
// directory"); nothing when it works.
using Problem = std::optional<std::string>;

// Reads the whole file at `path` into `bytes` and tells which file it was.
Problem ReadWholeFile(const std::string& path, std::string& bytes, FileIdentity& identity);

// Puts `bytes` in the place of the file that `path` names, in one step: a symbolic link there is
// followed and its final target replaced; an existing file keeps its permissions and, where the
// user may set them, its owner and group; a new one gets the user's default permissions. The
// bytes go to a new file in the target's folder, are flushed to the disk and then renamed over the
// target. Refuses anything that is not a regular file, a file that its name no longer reaches (a
// deleted file that a link in /proc still leads to), and the file `table` itself. On failure the
// target is left as it was and no temporary file stays behind.
Problem ReplaceOutput(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      const FileIdentity& table);

// The name for a temporary file: short, so that it fits wherever the output's own name fits.
inline std::string TemporaryFileName(SplitMix64& random) {
    constexpr std::string_view kCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".qvm-";
    for (int i = 0; i < 6; ++i) {
        name += kCharacters[random.Below(kCharacters.size())];
    }
    return name;
}

// How many names a run tries before it gives up: each is taken only by a file left behind or by
// another process at the same moment.
inline constexpr int kTemporaryNameTries = 100;

}  // namespace quorvel::builder
