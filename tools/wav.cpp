/*
 * Packs samples into a WAV image in memory and puts byte buffers on disk, as two independent steps
 * that a caller can chain. The encoder builds the header from the sample count and rate, then
 * appends the samples, with small helpers fixing the byte order. The writer knows nothing of WAV:
 * it fills a neighbouring temporary file and renames it only once closing has succeeded.
 */
#include "tools/wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

namespace snd {

namespace {

// Low byte first, as RIFF requires, whatever the byte order of the machine: 0x1234 is stored as 34
// 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v & 0xffff));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}

// The array type admits only literals of four characters plus the terminator, which is not
// written.
void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> encodeWav(const Samples& samples, int rate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // Counts what follows this field: 4 bytes of "WAVE", 24 of format chunk, 8 of data header, then
  // the samples.
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, static_cast<std::uint32_t>(rate));
  // Bytes per second at two bytes a sample: a rate of 44100 gives 88200. The next two fields are
  // bytes per sample frame and bits per sample.
  put32(out, static_cast<std::uint32_t>(rate) * 2);
  put16(out, 2);
  put16(out, 16);
  putTag(out, "data");
  put32(out, dataBytes);
  for (double v : samples) {
    // Clamping comes before scaling so the cast cannot wrap. 1.0 gives 32767, -1.0 gives -32767
    // and 0.5 gives 16384, as halves round away from zero.
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
  }
  return out;
}

std::string writeFileAtomically(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path tmp = path;
  // Appended to the full name, so "a.wav" becomes "a.wav.part" in the same directory, where a
  // rename need not cross file systems.
  tmp += ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + tmp.string();
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here; the stream is therefore
    // tested after it.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return "cannot write " + tmp.string();
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    return "cannot move " + tmp.string() + " to " + path.string() + ": " + ec.message();
  }
  return {};
}

}  // namespace snd
