// Whole-file reads, the atomic replace that never leaves a half-written save,
// the documents and asset folders, and the sound file resolver.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "tests/named_pipe.h"

namespace {

using namespace eng;
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/veyra-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  // Whatever lies in the folder besides `keep`: a failed write must leave no
  // temporary file behind.
  std::vector<std::string> strays(const std::string& keep) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    return out;
  }
  std::string dir;
};

TEST_F(FilesTest, ReadGivesTheWholeFileOrNothing) {
  const std::string binary("a\0b\nc\r\n", 7);
  put("bin", binary);
  put("empty", "");
  fs::create_directory(path("folder"));
  EXPECT_EQ(readFile(path("bin")), binary);
  EXPECT_EQ(readFile(path("empty")), std::string()) << "an empty file is not a missing one";
  EXPECT_EQ(readFile(path("missing")), std::nullopt);
  EXPECT_EQ(readFile(path("folder")), std::nullopt);
  EXPECT_EQ(readFile(""), std::nullopt);
}

// Whatever reads a document (the record, the services' own files, scripts)
// reads through here: a pipe, a device or a folder in a file's place must
// never hold the game, and is never read.
TEST_F(FilesTest, ReadRefusesWhatIsNoRegularFileWithoutOpeningIt) {
  NamedPipe pipe(path("pipe"));
  ASSERT_TRUE(pipe.made());
  fs::create_directory(path("folder"));
  fs::create_symlink(path("pipe"), path("link to pipe"));
  for (const std::string& p :
       {path("pipe"), path("link to pipe"), path("folder"), std::string("/dev/null")}) {
    std::string why;
    EXPECT_EQ(readFile(p, &why), std::nullopt) << p;
    EXPECT_EQ(why, p + " is not a regular file");
  }
  EXPECT_FALSE(pipe.readerCame()) << "the pipe was opened, and would have held the read";
  std::string why;
  EXPECT_EQ(readFile(path("missing"), &why), std::nullopt);
  EXPECT_EQ(why, "cannot read " + path("missing") + ": No such file or directory");
}

TEST_F(FilesTest, ReplaceWritesTheNewContentAndKeepsThePermissions) {
  put("userdata.txt", "old");
  ::chmod(path("userdata.txt").c_str(), 0640);
  const std::string big(200000, 'z');
  ASSERT_TRUE(writeFileAtomic(path("userdata.txt"), big));
  EXPECT_EQ(readFile(path("userdata.txt")), big);
  struct stat st;
  ASSERT_EQ(::stat(path("userdata.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_TRUE(strays("userdata.txt").empty());

  ASSERT_TRUE(writeFileAtomic(path("fresh.txt"), "new"));
  EXPECT_EQ(readFile(path("fresh.txt")), "new");
}

// Runs `fn` with files limited to `bytes`, so a write past it fails as on a
// full disk.
bool withFileSizeLimit(rlim_t bytes, const std::function<bool()>& fn) {
  rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  const bool result = fn();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previous);
  return result;
}

TEST_F(FilesTest, FailedReplaceLeavesTheOldFileWhole) {
  const std::string old = "{\"photons\": 350}";
  struct Case {
    const char* what;
    bool needsNonRoot;
    // The replace that must fail, of `file` in `folder`.
    std::function<bool(const std::string& file, const std::string& folder)> attempt;
  };
  const std::vector<Case> cases = {
      {"the disk fills up during the write", false,
       [](const std::string& file, const std::string&) {
         return withFileSizeLimit(
             4096, [&file] { return writeFileAtomic(file, std::string(100000, 'x')); });
       }},
      {"the folder is read-only", true,
       [](const std::string& file, const std::string& folder) {
         ::chmod(folder.c_str(), 0555);
         const bool ok = writeFileAtomic(file, "new");
         ::chmod(folder.c_str(), 0755);
         return ok;
       }},
  };
  for (const Case& c : cases) {
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes anywhere
    put("userdata.txt", old);
    EXPECT_FALSE(c.attempt(path("userdata.txt"), dir)) << c.what;
    EXPECT_EQ(readFile(path("userdata.txt")), old) << c.what;
    EXPECT_TRUE(strays("userdata.txt").empty()) << c.what;
  }
}

TEST_F(FilesTest, ReplaceOfWhatIsNoFileFails) {
  fs::create_directory(path("taken"));
  put("taken/inside", "kept");
  EXPECT_FALSE(writeFileAtomic(path("taken"), "data"));
  EXPECT_EQ(readFile(path("taken/inside")), "kept");
  EXPECT_TRUE(strays("taken").empty());
  EXPECT_FALSE(writeFileAtomic(path("no/such/folder/file"), "data"));
  EXPECT_FALSE(writeFileAtomic("", "data"));
}

TEST_F(FilesTest, DocumentNamesCannotLeaveTheDocumentsFolder) {
  setLogEcho(false);
  Files files(dir, "/nowhere");
  EXPECT_EQ(files.documentsPath("userdata.txt"), dir + "/userdata.txt");
  const std::vector<std::string> refused = {
      "", ".", "..", "../evil", "sub/file", "/etc/passwd", "a\\b", std::string("a\0b", 3)};
  for (const std::string& name : refused) {
    EXPECT_EQ(files.documentsPath(name), "") << name;
    EXPECT_FALSE(writeFileAtomic(files.documentsPath(name), "x")) << name;
  }
  setLogEcho(true);
}

TEST_F(FilesTest, SoundNamesResolveToTheFirstFormatThatExists) {
  struct Case {
    std::vector<std::string> present;
    std::string asked, found;  // found empty: none
  };
  const std::vector<Case> cases = {
      {{"bgm.mp3", "bgm.ogg", "bgm.wav"}, "bgm.mp3", "bgm.mp3"},
      {{"bgm.ogg", "bgm.wav"}, "bgm.mp3", "bgm.ogg"},
      {{"bgm.wav"}, "bgm.mp3", "bgm.wav"},
      {{"bgm.wav", "bgm.mp3"}, "bgm.wav", "bgm.wav"},
      {{"sfx_slice.wav"}, "sfx_slice", "sfx_slice.wav"},
      {{"other.wav"}, "bgm.mp3", ""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    const std::string assets = path("assets");
    fs::remove_all(assets);
    fs::create_directory(assets);
    for (const auto& f : c.present) std::ofstream(assets + "/" + f) << "x";
    Files files(dir, assets);
    const std::string want = c.found.empty() ? "" : assets + "/" + c.found;
    EXPECT_EQ(files.resolveSound(c.asked), want) << c.asked;
  }
  // A folder of that name is no sound.
  fs::create_directory(path("assets/music.mp3"));
  EXPECT_EQ(Files(dir, path("assets")).resolveSound("music.mp3"), "");
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(FilesTest, DocumentsFolderIsTheUsersDataFolderAndIsMade) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", path("data").c_str());
    EXPECT_EQ(defaultDocumentsDir(), path("data") + "/veyra");
    EXPECT_TRUE(fs::is_directory(path("data/veyra")));
  }
  {
    // A relative data home is not to be used; the home's one stands in.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/data");
    ScopedEnv home("HOME", path("home").c_str());
    EXPECT_EQ(defaultDocumentsDir(), path("home") + "/.local/share/veyra");
    EXPECT_TRUE(fs::is_directory(path("home/.local/share/veyra")));
  }
}

TEST_F(FilesTest, AssetsFolderComesFromTheEnvironmentOrTheBuild) {
  {
    ScopedEnv assets("VEYRA_ASSETS", dir.c_str());
    EXPECT_EQ(defaultAssetsDir(), dir);
  }
  ScopedEnv assets("VEYRA_ASSETS", nullptr);
  // The test binary lies in the build tree, beside no assets of its own; the
  // game's assets are found all the same.
  const std::string found = defaultAssetsDir();
  EXPECT_TRUE(fs::exists(found + "/bgm.wav") || fs::exists(found + "/bgm.mp3")) << found;
}

}  // namespace
