#pragma once
// Files the game writes for the user (saves, recordings, sound, pictures) are replaced whole or
// not at all: the bytes go to a temporary file of a name no other process picks, which is
// flushed and synced, renamed over the target only once complete, and then the folder is
// synced. Never over a folder, a device or a pipe: a symbolic link is followed to the file it
// names.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class DurableFile {
 public:
  DurableFile() = default;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;
  // Removes the temporary file unless Commit() put it in place.
  ~DurableFile();

  // Creates the temporary file beside `target`; "" or why not (the message names the file).
  std::string Open(const std::filesystem::path& target);
  // Appends; false once anything has failed (error() says what).
  bool Write(std::string_view bytes);
  // Overwrites bytes already written at `offset` (a header filled in at the end).
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  // Flushes, syncs and renames the file into place; "" or why not. After a failure the target
  // is as it was and no temporary file is left.
  std::string Commit();
  // Gives up: the temporary file goes, the target stays as it was.
  void Abandon();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::filesystem::path& target() const { return target_; }

 private:
  void Fail(const std::string& what, int error);
  int fd_ = -1;
  std::filesystem::path target_, tmp_;
  std::string error_;
};

// Writes `text` to `file` with a DurableFile; "" or what failed.
std::string WriteFileDurably(const std::filesystem::path& file, std::string_view text);

// Why `target` must not be written ("" when it may): a folder, a device, a pipe or a socket is
// never replaced by a file. Follows symbolic links.
std::string RefuseToReplace(const std::filesystem::path& target);

// Creates the folders above `file` that are missing; "" or why not, naming the folder and the
// cause.
std::string CreateParentFolders(const std::filesystem::path& file);

}  // namespace engine
