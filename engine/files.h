// The documents folder, the asset folder, whole-file reads and atomic writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace eng {

// The whole of a regular file. Anything else is refused without blocking: a
// named pipe nobody writes would hold the game in its open or its read for
// ever, and a device or a folder is no document. `why`, when given, tells
// what went wrong ("PATH is not a regular file", "cannot read PATH: ...").
std::optional<std::string> readFile(const std::string& path, std::string* why = nullptr);
// Writes a temporary file beside `path`, flushes it, then renames it over
// `path`, so a failed write leaves the old file whole.
bool writeFileAtomic(const std::string& path, const std::string& data);
// Removes the temporary files that writes of `path` killed mid-way left
// beside it (never one that another running process may still be writing).
// Returns how many went.
int removeStaleTemps(const std::string& path);

class Files {
 public:
  Files(std::string documentsDir, std::string assetsDir);
  const std::string& documentsDir() const { return documents_; }
  const std::string& assetsDir() const { return assets_; }
  std::string documentsPath(const std::string& name) const;
  std::string assetPath(const std::string& relative) const;
  // For sounds: "name.mp3" -> the first of name.mp3, name.ogg, name.wav that
  // exists; empty when none does.
  std::string resolveSound(const std::string& assetName) const;

 private:
  std::string documents_, assets_;
};

Files& files();
// The default documents folder for the game (the user's data folder).
std::string defaultDocumentsDir();
// The assets folder next to the executable, or from VEYRA_ASSETS.
std::string defaultAssetsDir();

}  // namespace eng
