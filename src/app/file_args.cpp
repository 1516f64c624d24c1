/*
 * Catches two options that name one file even when their paths are spelled differently: each path
 * becomes an identity, and the identities are compared pair by pair.
 */
#include "app/file_args.h"

#include <sys/stat.h>

#include <filesystem>

namespace app {

namespace fs = std::filesystem;

namespace {

struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  fs::path normal;  // for a file that does not exist yet
};

Identity Identify(const std::string& path) {
  Identity id;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
  }
  std::error_code ec;
  // The folders that exist are resolved (links, "..") and the rest taken as written.
  id.normal = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
  if (ec) id.normal = fs::absolute(path).lexically_normal();
  return id;
}

bool Same(const Identity& a, const Identity& b) {
  // A file that exists never matches one that does not, so device and inode are compared only when
  // stat filled in both.
  if (a.exists != b.exists) return false;
  if (a.exists) return a.device == b.device && a.inode == b.inode;
  return a.normal == b.normal;
}

}  // namespace

std::string SameFileError(const std::vector<NamedFile>& files) {
  std::vector<Identity> ids;
  for (const NamedFile& f : files) ids.push_back(Identify(f.path));
  // With j below i each pair is met once and no file meets itself; the option listed earlier is
  // named first in the message.
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (Same(ids[i], ids[j]))
        return files[j].option + " and " + files[i].option + " name the same file (" +
               files[i].path +
               "): give each its own file, so that nothing is written over a file " +
               "this command reads or writes";
  return "";
}

std::vector<NamedFile> Named(
    std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> options) {
  std::vector<NamedFile> out;
  // Each pointer must be non-null; the path is copied, so the result does not depend on the
  // caller's optional.
  for (const auto& [option, value] : options)
    if (value->has_value()) out.push_back({option, **value});
  return out;
}

}  // namespace app
