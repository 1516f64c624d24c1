#pragma once
// The files one command names: no command writes over a file it reads, or writes two of its
// outputs to one file. Checked before anything is opened.
#include <optional>
#include <string>
#include <vector>

namespace app {

struct NamedFile {
  std::string option;  // "--input"
  std::string path;
};

// The usage error when two of `files` are one file ("" when they are all distinct): the same
// device and inode where both exist, else the same path once made absolute and normal.
std::string SameFileError(const std::vector<NamedFile>& files);

// The named files among the given options (those without a value are left out).
std::vector<NamedFile> Named(
    std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> options);

}  // namespace app
