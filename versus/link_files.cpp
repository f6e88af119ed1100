/*
 * Splits queued files into numbered base64 chunks and rebuilds files from such chunks. The sender
 * reads the front file one chunk per call, so files go out one after another. The receiver keeps
 * each unfinished file by name, writes chunks in index order whatever order they arrive in, and
 * reports the name once the last is written. A name that finished or failed is remembered, and its
 * later chunks are ignored.
 */
#include "versus/link_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace netpair {

bool FileSender::queue(const std::string& filename, const std::string& baseDir,
                       const std::string& newName, int client) {
  const std::filesystem::path path = std::filesystem::path(baseDir) / filename;
  auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*file) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  Outgoing out;
  out.file = std::move(file);
  out.name = newName.empty() ? filename : newName;
  // Rounds up, so the last chunk may be short: with 2000-byte packets, 4001 bytes give 3 chunks
  // and 4000 give 2. An empty file gives 0, and next() drops it without sending a chunk.
  out.count = static_cast<std::int64_t>((size + packetSize_ - 1) / packetSize_);
  out.client = client;
  files_.push_back(std::move(out));
  return true;
}

std::optional<FileSender::Chunk> FileSender::next() {
  std::vector<char> buf(packetSize_);
  while (!files_.empty()) {
    Outgoing& f = files_.front();
    f.file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto n = static_cast<std::size_t>(f.file->gcount());
    // A read of nothing means the file has ended. The count test stops a file that grew after it
    // was queued at the number of chunks announced for it.
    if (n == 0 || f.current > f.count) {
      files_.pop_front();
      continue;
    }
    Chunk c;
    c.payload = nlohmann::json::array({kPayloadFileChunk, f.name, f.current, f.count,
                                       base64Encode(std::string_view(buf.data(), n))});
    c.client = f.client;
    ++f.current;
    return c;
  }
  return std::nullopt;
}

void FileSender::forgetClient(int client) {
  std::erase_if(files_, [&](const Outgoing& f) { return f.client == client; });
}

FileReceiver::~FileReceiver() {
  // Whatever is still open here is incomplete, so it is removed from the disk.
  for (auto& [name, in] : open_) close(in, true);
}

void FileReceiver::close(Incoming& in, bool remove) {
  if (in.fd >= 0) ::close(in.fd);
  in.fd = -1;
  if (remove && !in.path.empty()) ::unlink(in.path.c_str());
}

std::optional<std::string> FileReceiver::take(const FileChunk& chunk, int client) {
  if (dir_.empty() || !isPlainFileName(chunk.filename) || done_.count(chunk.filename)) return {};
  if (chunk.data.size() > packetSize_ || chunk.count > kMaxFileChunks) return {};
  auto it = open_.find(chunk.filename);
  if (it == open_.end()) {
    if (open_.size() >= kMaxOpenFiles || done_.size() >= kMaxFinished) return {};
    Incoming in;
    in.path = (std::filesystem::path(dir_) / chunk.filename).string();
    // A new file only: never over one that is there, never through a link.
    in.fd = ::open(in.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (in.fd < 0) {
      // Remembering the refused name saves trying the open again for each further chunk.
      done_.insert(chunk.filename);
      return {};
    }
    in.count = chunk.count;
    in.client = client;
    it = open_.emplace(chunk.filename, std::move(in)).first;
  }
  Incoming& in = it->second;
  // Another transfer's chunk, or one already written or waiting.
  if (chunk.count != in.count || chunk.index < in.index || in.buffer.count(chunk.index)) return {};
  in.buffer.emplace(chunk.index, chunk.data);
  // Writes every chunk that is now next in line. If 1, 3, 2 arrive, 3 waits in the buffer until 2
  // comes, then both are written.
  for (auto b = in.buffer.find(in.index); b != in.buffer.end(); b = in.buffer.find(in.index)) {
    const std::string& data = b->second;
    std::size_t written = 0;
    while (written < data.size()) {
      const ssize_t n = ::write(in.fd, data.data() + written, data.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A full disk: the file goes, and its name with it.
        close(in, true);
        done_.insert(chunk.filename);
        // This ends the life of `in`, so the function must return without touching it again.
        open_.erase(it);
        return {};
      }
      written += static_cast<std::size_t>(n);
    }
    in.buffer.erase(b);
    ++in.index;
  }
  // The index names the next chunk to write, so a file of 3 chunks is complete at 4.
  if (in.index <= in.count) return {};
  close(in, false);
  done_.insert(chunk.filename);
  const std::string name = chunk.filename;
  open_.erase(it);
  return name;
}

// The names do not enter done_, so a later transfer may use them again.
void FileReceiver::discardFrom(int client) {
  for (auto it = open_.begin(); it != open_.end();) {
    if (it->second.client == client) {
      close(it->second, true);
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace netpair
