// Files over the link, one chunk a main-loop tick. The game sends none; the
// wire carries them all the same, so a receiver must take hostile chunks
// calmly: only plain names, written only as new files inside the documents
// folder (never over one that is there, never the player's record), a bounded
// number of chunks and files, and a finished file is never opened again.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "versus/link_wire.h"

namespace netpair {

class FileSender {
 public:
  struct Chunk {
    nlohmann::json payload;  // [2, filename, index, count, data]
    int client = 0;
  };
  explicit FileSender(std::size_t packetSize) : packetSize_(packetSize) {}
  // False (and nothing queued) when the file cannot be read.
  bool queue(const std::string& filename, const std::string& baseDir, const std::string& newName,
             int client);
  // The next chunk of the first queued file; files that ended leave the
  // queue. None when nothing is left.
  std::optional<Chunk> next();
  // Files for a client that has gone are forgotten.
  void forgetClient(int client);
  bool empty() const { return files_.empty(); }

 private:
  struct Outgoing {
    std::unique_ptr<std::ifstream> file;
    std::string name;
    std::int64_t count = 0, current = 1;
    int client = 0;
  };
  std::size_t packetSize_;
  std::deque<Outgoing> files_;
};

class FileReceiver {
 public:
  // Empty folder: every chunk is ignored.
  FileReceiver(std::string documentsDir, std::size_t packetSize)
      : dir_(std::move(documentsDir)), packetSize_(packetSize) {}
  ~FileReceiver();
  FileReceiver(const FileReceiver&) = delete;
  FileReceiver& operator=(const FileReceiver&) = delete;

  // The file's name when this chunk completed it.
  std::optional<std::string> take(const FileChunk& chunk, int client);
  // A client's unfinished files are closed and removed.
  void discardFrom(int client);

  static constexpr std::size_t kMaxOpenFiles = 4;
  static constexpr std::size_t kMaxFinished = 256;

 private:
  struct Incoming {
    int fd = -1;
    std::string path;
    std::int64_t count = 0, index = 1;
    std::map<std::int64_t, std::string> buffer;
    int client = 0;
  };
  void close(Incoming& in, bool remove);
  std::string dir_;
  std::size_t packetSize_;
  std::map<std::string, Incoming> open_;
  // Finished or refused names: a late copy never reopens them.
  std::set<std::string> done_;
};

}  // namespace netpair
