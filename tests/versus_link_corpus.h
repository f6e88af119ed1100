// The hostile datagrams of tests/link_corpus: "bad_*" files are no packet at
// all; "file_*" files are well-formed file chunks whose names a receiver must
// refuse; "game_*" files are well-formed packets whose message the versus
// screen must refuse.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace linktest {

inline std::vector<std::string> corpusFiles(const std::string& prefix) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(VEYRA_SOURCE_DIR) + "/tests/link_corpus"))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

inline std::vector<std::string> hostileCorpus() {
  return corpusFiles("bad_");
}
inline std::vector<std::string> refusedFileChunks() {
  return corpusFiles("file_");
}
inline std::vector<std::string> refusedGameMessages() {
  return corpusFiles("game_");
}

}  // namespace linktest
