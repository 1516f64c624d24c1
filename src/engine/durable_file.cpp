/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target. Open
 * creates the temporary file, Write and WriteAt fill it, and Commit syncs, closes and renames it.
 * The first failure is kept in error_; later writes then do nothing and Commit cleans up and
 * returns that message. fd_ and tmp_ say what is left to close and delete, which is what Abandon
 * and the destructor go by.
 */
#include "engine/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Worded to stand in brackets after a message that already names the file or folder.
std::string Cause(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case ENOENT:
      return "its folder does not exist";
    case ENOTDIR:
      return "a file stands where a folder should be in its path";
    case ENOSPC:
      return "the disk is full";
    case EFBIG:
      return "the file is larger than this system allows";
    case EROFS:
      return "the file system is read-only";
    default:
      return std::strerror(error);
  }
}

// The file a write lands in: the one a symbolic link names, else the path itself.
fs::path Resolved(const fs::path& target, std::error_code& ec) {
  bool link = fs::is_symlink(fs::symlink_status(target, ec));
  // The lookup also sets an error for a target that does not exist yet, which is no reason to
  // refuse it.
  ec.clear();
  if (!link) return target;
  // Following the link here puts the temporary file beside the real file, and the rename then
  // replaces that file, not the link.
  return fs::weakly_canonical(target, ec);
}

}  // namespace

std::string RefuseToReplace(const fs::path& target) {
  std::error_code ec;
  fs::file_status st = fs::status(target, ec);
  if (!fs::exists(st) || fs::is_regular_file(st)) return "";
  return target.string() +
         (fs::is_directory(st) ? " is a folder"
                               : " is not a regular file (a device, a pipe or a socket)") +
         "; it is not replaced";
}

std::string CreateParentFolders(const fs::path& file) {
  fs::path dir = file.parent_path();
  // A bare file name has no parent part: it goes in the current directory.
  if (dir.empty()) return "";
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return "";
  fs::create_directories(dir, ec);
  if (!ec) return "";
  return "cannot create the folder " + dir.string() + " (" + Cause(ec.value()) + ")";
}

DurableFile::~DurableFile() {
  Abandon();
}

void DurableFile::Fail(const std::string& what, int error) {
  // Only the first failure is kept, since later ones tend to follow from it.
  if (error_.empty()) error_ = what + " (" + Cause(error) + ")";
}

std::string DurableFile::Open(const fs::path& target) {
  // An object may be opened again: an unfinished earlier file is removed first.
  Abandon();
  error_.clear();
  std::error_code ec;
  target_ = Resolved(target, ec);
  if (ec) return error_ = target.string() + " cannot be followed (" + Cause(ec.value()) + ")";
  if (std::string refused = RefuseToReplace(target_); !refused.empty()) return error_ = refused;
  // A name no other process writing the same file at the same time can pick.
  std::random_device random;
  // Only a name already taken is worth another try; any other error ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%08x", static_cast<long>(::getpid()),
                  static_cast<unsigned>(random()));
    // Same folder, hence normally the same file system, which rename needs. For process 1234,
    // "save.json" gets a name like "save.json.tmp-1234-0000beef".
    tmp_ = target_;
    tmp_ += suffix;
    // O_EXCL makes the call fail on an existing name, so another file is never opened or
    // truncated.
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    // Saved before other calls can overwrite errno.
    int error = errno;
    // Nothing was created, so Abandon must not delete a file of this name.
    tmp_.clear();
    fs::path dir = target_.parent_path();
    if (error == ENOENT || error == ENOTDIR)
      return error_ = "cannot write " + target_.string() + " (the folder " +
                      (dir.empty() ? std::string(".") : dir.string()) + " does not exist)";
    return error_ = "cannot write " + target_.string() + " (" + Cause(error) + ")";
  }
  // A replaced file keeps who may read it.
  struct stat st {};
  if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
  return "";
}

bool DurableFile::Write(std::string_view bytes) {
  if (fd_ < 0 || !ok()) return false;
  while (!bytes.empty()) {
    // May take fewer bytes than asked: if 4 of 10 are written, the loop goes round with the
    // remaining 6.
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("cannot write " + target_.string(), errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool DurableFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (fd_ < 0 || !ok()) return false;
  while (!bytes.empty()) {
    // pwrite leaves the file position alone, so a later Write still appends at the end.
    ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("cannot write " + target_.string(), errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::string DurableFile::Commit() {
  if (fd_ < 0) return error_.empty() ? "nothing was opened to write" : error_;
  // Synced before the rename; otherwise a crash could leave the target's name on incomplete
  // contents.
  if (ok() && ::fsync(fd_) != 0) Fail("cannot write " + target_.string(), errno);
  int fd = fd_;
  // Forgotten before the close, so that Abandon cannot close the same descriptor twice.
  fd_ = -1;
  // A close can report a write error that was held back until then, so it counts as a failure.
  if (::close(fd) != 0) Fail("cannot write " + target_.string(), errno);
  // Checked again: something else may have taken the name since the file was opened.
  if (ok()) {
    if (std::string refused = RefuseToReplace(target_); !refused.empty()) error_ = refused;
  }
  // The rename swaps the name in one step: a reader opens either the old file or the complete new
  // one.
  if (ok() && ::rename(tmp_.c_str(), target_.c_str()) != 0)
    Fail("cannot replace " + target_.string(), errno);
  if (!ok()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
    return error_;
  }
  // The temporary name no longer exists, so the destructor has nothing to delete.
  tmp_.clear();
  // The rename is durable once the folder's entry is on disk too. Some file systems cannot sync
  // a folder; the file itself is in place then.
  fs::path dir = target_.parent_path();
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    if (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS)
      Fail("cannot sync the folder of " + target_.string(), errno);
    ::close(dirFd);
  }
  return error_;
}

void DurableFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tmp_.empty()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
  }
}

std::string WriteFileDurably(const fs::path& file, std::string_view text) {
  DurableFile out;
  if (std::string error = out.Open(file); !error.empty()) return error;
  // The result can be ignored, because Commit returns the error that Write recorded.
  out.Write(text);
  return out.Commit();
}

}  // namespace engine
