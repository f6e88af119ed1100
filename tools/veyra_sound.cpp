// veyra-sound: synthesises every sound of the asset manifest into WAV files.
//   veyra-sound --manifest FILE --out DIR [--only KEY]...
// The same manifest always gives the same files, byte for byte.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tools/sound_manifest.h"
#include "tools/soundgen.h"

namespace {

constexpr const char* kUsage =
    "usage: veyra-sound --manifest FILE --out DIR [--only KEY]...\n"
    "Writes every sound of the manifest's \"sounds\" list into DIR as 16-bit mono WAV.\n"
    "  --only KEY   write just this sound (may be given more than once)\n";

// Prints the reason ahead of the usage text and returns 2, so main can report and leave in a
// single return statement. Exit code 1 is kept for a run that had valid arguments and then failed.
int usageError(const std::string& why) {
  std::fprintf(stderr, "veyra-sound: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifestPath, outDir;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Arguments are handled left to right, so help wins only over what follows it: an unknown
    // argument placed earlier has already ended the run with 2.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    const bool takesValue = arg == "--manifest" || arg == "--out" || arg == "--only";
    if (!takesValue) return usageError("unknown argument \"" + arg + "\"");
    // An empty string counts as a missing value. What follows is otherwise taken as it stands,
    // even another option name: "--out --only" sets outDir to "--only".
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return usageError(arg + " needs a value");
    const std::string value = argv[++i];
    // A repeated --manifest or --out replaces the earlier value, while --only adds to its list.
    if (arg == "--manifest") {
      manifestPath = value;
    } else if (arg == "--out") {
      outDir = value;
    } else {
      only.push_back(value);
    }
  }
  if (manifestPath.empty()) return usageError("--manifest is required");
  if (outDir.empty()) return usageError("--out is required");

  try {
    const snd::SoundManifest manifest = snd::readSoundManifest(manifestPath);
    const snd::WriteReport report = snd::writeSounds(manifest, outDir, only);
    // Errors are listed in full before the exit code is chosen, and the closing summary appears
    // only when there were none.
    for (const std::string& e : report.errors) std::fprintf(stderr, "veyra-sound: %s\n", e.c_str());
    if (!report.errors.empty()) return 1;
    std::printf("veyra-sound: %d sounds, %ju bytes in %s\n", report.written, report.bytes,
                outDir.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veyra-sound: %s\n", e.what());
    return 1;
  }
}
