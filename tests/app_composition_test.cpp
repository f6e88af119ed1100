// The composition root: the layering of the folders, the scene table, the
// record hooks progression installs, and text laid out headless exactly as a
// window lays it out.
#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/composition.h"
#include "app/scene_table.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "foundation/utils_text.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"
#include "tests/foundation_launch.h"

namespace {

namespace fs = std::filesystem;

// Every `#include "dir/..."` of the sources in one folder, as "file: dir".
std::vector<std::string> includesAbove(const std::string& folder,
                                       const std::set<std::string>& allowed) {
  // Walks the folder recursively and keeps only the include lines whose first path component is
  // not in `allowed`, each with its file's name, so an empty result means the folder respects its
  // layer.
  std::vector<std::string> out;
  // Captures the leading directory of a quoted include: "engine/log.h" yields engine.
  // Angle-bracket includes and quoted names without a directory do not match and are ignored.
  const std::regex include(R"re(^\s*#\s*include\s*"([a-z_]+)/)re");
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEYRA_SOURCE_DIR) / folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, include) && !allowed.count(m[1]))
        out.push_back(entry.path().filename().string() + ": " + line);
    }
  }
  return out;
}

TEST(Layering, EachFolderIncludesOnlyWhatStandsBelowIt) {
  struct Case {
    const char* folder;
    std::set<std::string> allowed;
  };
  const Case cases[] = {
      {"engine", {"engine"}},
      {"foundation", {"engine", "foundation"}},
      {"gameplay", {"engine", "foundation", "gameplay"}},
      {"progression", {"engine", "foundation", "gameplay", "progression"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Comparing with an empty vector, rather than testing for emptiness, makes a failure print
    // each offending line.
    EXPECT_EQ(includesAbove(c.folder, c.allowed), std::vector<std::string>{});
  }
}

TEST(SceneTable, NamesAreUniqueAndEveryOneOpens) {
  std::set<std::string> seen;
  for (const GameWiring::Scene& scene : app::sceneTable()) {
    SCOPED_TRACE(scene.name);
    // insert() reports false in `second` when the name was already there, which is how a duplicate
    // shows.
    EXPECT_TRUE(seen.insert(scene.name).second) << "listed twice";
    EXPECT_TRUE(app::isSceneName(scene.name));
    eng::setLogEcho(false);
    // The log is emptied and tracing switched on before the scene starts; otherwise the first
    // SCENE line could belong to the previous scene or be missed.
    eng::clearLoggedLines();
    setSceneTrace(true);
    eng::HeadlessApp headless;
    app::startVeyra(headless.engine(), SceneRequest{scene.name, nlohmann::json::object()});
    headless.advance(3000);  // a few seconds of the scene, wherever it leads
    setSceneTrace(false);
    EXPECT_FALSE(stagehand().failed());
    std::vector<std::string> entered;
    for (const std::string& line : eng::loggedLines())
      if (line.rfind("SCENE ", 0) == 0) entered.push_back(line.substr(6, line.find(' ', 6) - 6));
    ASSERT_FALSE(entered.empty());
    // Only the first entry has to match, because a scene may move on to another within the 3000
    // ms.
    EXPECT_EQ(entered.front(), scene.name);
    // Ends the game while its headless engine is still in scope, so the next pass starts afresh.
    endGame();
  }
  EXPECT_FALSE(app::isSceneName("no_such_scene"));
}

TEST(SceneTable, ARestoreRecordReopensItsGameScreen) {
  const GameWiring w = app::gameWiring();
  struct Case {
    const char* from;
    const char* scene;
  };
  for (const Case& c : {Case{"normal", "screen_maingame"}, Case{"frenzy", "screen_maingame"},
                        Case{"evsun", "screen_maingame_evsun"}}) {
    SCOPED_TRACE(c.from);
    const nlohmann::json restore = {{"from", c.from}, {"score", 10}};
    const auto reopen = w.restoredScene(restore);
    ASSERT_TRUE(reopen);
    EXPECT_EQ(reopen->name, c.scene);
    // The whole record travels to the scene under "skr", not just the fields used to choose the
    // scene.
    EXPECT_EQ(reopen->params["skr"], restore);
  }
  // An unknown origin and a record with no origin at all both give no scene.
  EXPECT_FALSE(w.restoredScene({{"from", "versus"}}));
  EXPECT_FALSE(w.restoredScene({{"score", 1}}));
}

// A record module used alone (no start-up) has no hooks: a saving misc_set
// only saves.
TEST(RecordHooks, ARecordAloneOnlySaves) {
  TempDir dir;
  eng::HeadlessOptions o;
  o.documentsDir = dir.path();
  Launch launch(o);
  launch.start();
  endGame();  // the hooks go with the launch
  // Start-up may already have run checks or made calls, so both logs are cleared just before the
  // one write being measured.
  achievements::clearChecks();
  gamecenter::clearCalls();
  misc_set("alone", 3);
  EXPECT_EQ(achievements::checkCount(), 0);
  EXPECT_TRUE(gamecenter::calls().empty());
  EXPECT_NE(launch.record().find("\"alone\": 3"), std::string::npos);
}

TEST(RecordHooks, InstalledHooksRunCheckSaveReportInOrder) {
  TempDir dir;
  eng::HeadlessOptions o;
  o.documentsDir = dir.path();
  Launch launch(o);
  launch.start();
  std::vector<std::string> order;
  // Each hook stores the record as it reads at that moment, so the texts themselves show whether
  // the save came before or after the hook.
  setRecordHooks({[&] { order.push_back("check:" + launch.record()); },
                  [&] { order.push_back("report:" + launch.record()); }});
  misc_set("ordered", 1);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].rfind("check:", 0), 0u);
  EXPECT_EQ(order[0].find("\"ordered\""), std::string::npos) << "checked after the save";
  EXPECT_EQ(order[1].rfind("report:", 0), 0u);
  EXPECT_NE(order[1].find("\"ordered\": 1"), std::string::npos) << "reported before the save";
  order.clear();
  // With false as the third argument neither hook runs, so the cleared list stays empty.
  misc_set("ordered", 2, false);
  EXPECT_TRUE(order.empty());
}

// The typeface's own measure of one line, in pixels.
int ttfWidth(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  TTF_SizeUTF8(font, text.c_str(), &w, &h);
  return w;
}

TEST(HeadlessTextLayout, WrapsAndStacksLinesWithTheTypefacesOwnMeasures) {
  eng::HeadlessApp headless;  // 640 x 960 pixels: one content unit a pixel
  const std::string fontName = gfonts::fonts().vezus;
  const std::string file = std::string(VEYRA_BINARY_DIR) + "/assets/fonts/Monda-Regular.ttf";
  ASSERT_TRUE(fs::exists(file));
  // Initialises SDL_ttf only if nothing has done so yet.
  ASSERT_EQ(TTF_WasInit() || TTF_Init() == 0, true);
  TTF_Font* font = TTF_OpenFont(file.c_str(), 30);
  ASSERT_NE(font, nullptr);

  const std::string message = "Do you want to trade 1,200 photons to complete this mission?";
  const double limit = 330;
  auto block = utils_text::drawBoundedString(message, 100, 200, fontName, 30, limit, 0,
                                             &headless.engine().stage());
  // Three lines or more give the stacking and greedy checks at least two line breaks to work on.
  ASSERT_GE(block->r_texts.size(), 3u);
  std::string rejoined;
  for (std::size_t i = 0; i < block->r_texts.size(); ++i) {
    const auto& line = block->r_texts[i];
    SCOPED_TRACE(line->text());
    const eng::Box box = line->contentBounds();
    EXPECT_NEAR(box.xMax - box.xMin, ttfWidth(font, line->text()), 1.0);
    EXPECT_LE(ttfWidth(font, line->text()), limit);
    // Line i starts i line skips below the block's top at y = 200, within a pixel.
    EXPECT_NEAR(box.yMin, 200 + double(i) * TTF_FontLineSkip(font), 1.0);
    // Greedy: the next word would not have fitted on this line.
    if (i + 1 < block->r_texts.size()) {
      const std::string next = block->r_texts[i + 1]->text();
      // When the next line is a single word, find() returns npos and substr takes all of it.
      EXPECT_GT(ttfWidth(font, line->text() + " " + next.substr(0, next.find(' '))), limit);
    }
    rejoined += (i ? " " : "") + line->text();
  }
  // Joining the lines with single spaces must restore the message, so wrapping neither drops nor
  // repeats a word.
  EXPECT_EQ(rejoined, message);
  TTF_CloseFont(font);
}

}  // namespace
