#include "progression/screen_highscores.h"

#include <algorithm>
#include <vector>

#include "engine/image.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/veyra_ui.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"
#include "progression/menu_exits.h"

namespace screen_highscores {

namespace {

using nlohmann::json;

constexpr double kModeIconSide = 300;  // the mode pictures' own width
// The four lines' centres from the band's centre, and their sizes.
constexpr double kTimeDy = -50, kTitleDy = -8, kPointsDy = 26, kKillsDy = 55;
constexpr double kTimeSize = 41, kTitleSize = 27, kLineSize = 22;
constexpr double kRightMargin = 16;
constexpr double kButtonMargin = 24;

// hs[table][mode] as a number; anything missing or not a number reads 0.
double best(const json& record, const char* table, const char* mode) {
  const json& v = recordField(recordField(recordField(record, "hs"), table), mode);
  return v.is_number() ? v.get<double>() : 0;
}

std::shared_ptr<eng::Text> line(eng::Group& parent, const std::string& s, double x, double y,
                                const std::string& font, double size) {
  auto t = eng::Text::make(&parent, s, x, y, font, size);
  t->anchorX = 0;
  t->setFillColor(255, 255, 255);
  return t;
}

// Lines that would run past the visible screen's right edge on a narrow
// screen are shrunk to fit rather than cut off. A kind of line shrinks by one
// scale in all three rows (and the points with the kills, which share a
// size), so a column never mixes sizes.
void fitWidth(const std::vector<eng::Text*>& lines, double maxWidth) {
  double widest = 0;
  for (eng::Text* t : lines) widest = std::max(widest, t->width);
  if (widest <= maxWidth) return;
  for (eng::Text* t : lines) t->setScale(maxWidth / widest);
}

// The lines of every row, by kind, fitted together once all rows stand.
struct Lines {
  std::vector<eng::Text*> times, titles, counts;
  double room = 0;
};

void addModeRow(eng::Group& scene, const json& record, const Mode& mode, double centreY,
                Lines& lines) {
  const double iconX = magicres::left() + ICON_X;
  const double scale = mode.iconWidth / kModeIconSide;
  const std::string base = std::string("imgs/mainmenu/play_") + mode.key;
  for (const std::string& path : {base + "_glow.png", base + ".png"}) {
    auto img = eng::Image::make(&scene, path);
    img->setScale(scale);
    img->x = iconX;
    img->y = centreY;
  }
  const ModeTexts texts = textsFor(record, mode);
  const gfonts::Fonts f = gfonts::fonts();
  const double x = iconX + TEXT_DX;
  lines.room = magicres::right() - kRightMargin - x;
  lines.times.push_back(
      line(scene, texts.time, x, centreY + kTimeDy, f.mondabold, kTimeSize).get());
  lines.titles.push_back(
      line(scene, texts.title, x, centreY + kTitleDy, f.vezus, kTitleSize).get());
  lines.counts.push_back(
      line(scene, texts.points, x, centreY + kPointsDy, f.vezus, kLineSize).get());
  lines.counts.push_back(line(scene, texts.kills, x, centreY + kKillsDy, f.vezus, kLineSize).get());
}

std::shared_ptr<veyra_ui::Button> leaderboardsButton() {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/highscores/trophy.png";
  o.icon_glow = "imgs/highscores/trophy_glow.png";
  o.text = "Global Leaderboards";
  o.font = gfonts::fonts().vezus;
  o.fontSize = 30;
  o.hspace = -8;
  auto button = veyra_ui::newButton(o);
  button->x = magicres::right() - kButtonMargin - button->contentWidth() / 2;
  button->y = magicres::bottom() - kButtonMargin - button->icon_glow->height / 2;
  button->trigger = [](veyra_ui::Button&) { gamecenter::showLeaderboards(); };
  return button;
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const json&) override {
    auto scene = Scene::make();
    auto bg = eng::Image::make(scene.get(), "imgs/bg.jpg");
    bg->setScale(magicres::width() / bg->contentWidth());
    bg->x = magicres::CENTER_X;
    bg->y = magicres::CENTER_Y;

    menu_exits::add(*scene);
    const double band = BAND_SHARE * magicres::height();
    const double firstCentre = magicres::CENTER_Y - band;
    Lines lines;
    for (std::size_t i = 0; i < MODES.size(); ++i)
      addModeRow(*scene, USERDATA, MODES[i], firstCentre + static_cast<double>(i) * band, lines);
    for (const auto* kind : {&lines.times, &lines.titles, &lines.counts})
      fitWidth(*kind, lines.room);
    scene->insert(leaderboardsButton());

    gamecenter::postScore("total_achievements", achievements::totalAchievementsUnlocked());
    return scene;
  }
};

}  // namespace

ModeTexts textsFor(const json& record, const Mode& mode) {
  return {utils::getTimeFormattedString(best(record, "time", mode.key)),
          std::string("Best Time in ") + mode.name + " Mode",
          "Highest points earned: " + utils::commafy(best(record, "score", mode.key)),
          "Most shadows killed: " + utils::commafy(best(record, "kills", mode.key))};
}

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_highscores
