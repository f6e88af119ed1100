#include "progression/screen_achievements.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/gamesettings.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/scrollview.h"
#include "foundation/shiftingbg.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/utils_text.h"
#include "progression/achievements.h"
#include "progression/debug_buttons.h"
#include "progression/gamecenter.h"
#include "progression/menu_exits.h"

namespace screen_achievements {

namespace {

constexpr double kTitleSize = 35, kTextSize = 20, kTextSpacing = -9, kPhotonsSize = 28;
// The text column's lines from the row's centre.
constexpr double kTitleDy = -20, kTextTopDy = 2;
// A wrapped hint raises the column this much.
constexpr double kWrappedRaise = 9;
constexpr double kPhotonIconGap = 5;
// What keeps a row's texts clear of their neighbours: the gap before the
// reward, the right margin, and the lowest a row's text may reach (from the
// row's centre) before it meets the next row's title.
constexpr double kTitleGap = 12, kRightMargin = 24, kTextFloorDy = 64;
constexpr double kSmallestTextSize = 14;

std::shared_ptr<utils_text::BoundedText> wrapped(const std::string& s, double size, double width) {
  return utils_text::drawBoundedString(s, 0, kTextTopDy, gfonts::fonts().vezus, size, width,
                                       kTextSpacing);
}

// The description or hint, wrapped as narrow as the list is laid out
// (`text`). One that would run into the next row takes the width up to the
// margin (the reward stands on the title's line), then a smaller size, until
// it fits.
std::shared_ptr<utils_text::BoundedText> fitted(std::shared_ptr<utils_text::BoundedText> text,
                                                const std::string& s, double raise) {
  const double wide = magicres::width() - TEXT_X - kRightMargin;
  const double floor = kTextFloorDy + raise - kTextTopDy;
  for (double size = kTextSize; text->blockHeight() > floor && size >= kSmallestTextSize; size -= 2)
    text = wrapped(s, size, wide);
  return text;
}

// One row of the list, in the content's coordinates.
std::shared_ptr<eng::Image> addRow(eng::Group& content, const achievements::Row& row,
                                   double centreY) {
  const bool unlocked = achievements::isUnlocked(row.id);
  const double width = magicres::width();
  const gfonts::Fonts f = gfonts::fonts();
  auto group = eng::Group::make(&content);
  group->tag = "achievements.row." + row.id;
  group->y = centreY;

  auto glow = eng::Image::make(group.get(), "imgs/achievements/iconbg_glow.png");
  glow->x = ICON_X;
  auto frame = eng::Image::make(group.get(), "imgs/achievements/iconbg.png");
  frame->x = ICON_X;
  auto icon = eng::Image::make(group.get(), row.icon());
  icon->x = ICON_X;

  auto photons = eng::Text::make(group.get(), utils::commafy(row.photons),
                                 width - PHOTONS_RIGHT_LESS, kTitleDy, f.vezus, kPhotonsSize);
  photons->anchorX = 1;
  photons->setFillColor(255, 255, 255);
  auto photonIcon = eng::Image::make(group.get(), "imgs/inapp/photons_icon.png");
  photonIcon->anchorX = 1;
  photonIcon->x = photons->x - photons->width - kPhotonIconGap;
  photonIcon->y = kTitleDy;

  auto column = eng::Group::make(group.get());
  column->x = TEXT_X;
  auto title = eng::Text::make(column.get(), row.title, 0, kTitleDy, f.mondabold, kTitleSize);
  title->anchorX = 0;
  title->setFillColor(255, 255, 255);
  // A long title is narrowed to end before the reward.
  const double titleRoom = photonIcon->x - photonIcon->width - kTitleGap - TEXT_X;
  if (title->width > titleRoom) title->xScale = titleRoom / title->width;

  const std::string& line = unlocked ? row.desc : row.hint;
  auto text = wrapped(line, kTextSize, width - TEXT_WIDTH_LESS);
  const bool raised = !unlocked && text->r_texts.size() > 1;
  text = fitted(text, line, raised ? kWrappedRaise : 0);
  text->setFillColor(220, 228, 245);
  column->insert(text);
  if (raised) column->y = -kWrappedRaise;

  if (!unlocked) {
    icon->alpha = LOCKED_ICON_ALPHA;
    for (eng::Node* n : std::initializer_list<eng::Node*>{title.get(), text.get(), photons.get(),
                                                          photonIcon.get()})
      n->alpha = LOCKED_ALPHA;
  }
  return glow;
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    background_ = shiftingbg::create();
    scene->insert(background_);

    const achievements::List& list = achievements::LIST();
    const double contentHeight = ROW_PITCH * static_cast<double>(list.size()) + CONTENT_EXTRA;
    auto scroll = scrollview::newScrollView({magicres::width(), magicres::height(), contentHeight});
    scroll->x = W / 2;
    scroll->y = H / 2;
    scroll->tag = "achievements.list";
    scene->insert(scroll);
    auto extent =
        eng::Rect::makeFromEdges(&scroll->content(), 0, 0, magicres::width() - 200, contentHeight);
    extent->alpha = 0;
    extent->isHitTestable = true;

    for (std::size_t i = 0; i < list.size(); ++i) {
      const achievements::Row& row = list[i];
      if (achievements::isUnlocked(row.id))
        gamecenter::unlockAchievement(achievements::reportId(row));
      glows_.push_back(
          addRow(scroll->content(), row, FIRST_ROW_Y + ROW_PITCH * static_cast<double>(i)));
    }

    menu_exits::add(*scene);
    if (gamesettings::cheatsEnabled()) debug_buttons::addAchievementCheats(*scene);
    scene->frameFunc = [this](double dt) { onFrame(dt); };
    onFrame(0);
    return scene;
  }

 private:
  void onFrame(double dt) {
    phase_ = std::fmod(phase_ + dt, GLOW_PERIOD_MS);
    for (std::size_t i = 0; i < glows_.size(); ++i)
      glows_[i]->alpha = glowAlpha(static_cast<int>(i) + 1, phase_);
    background_->tick(dt);
  }

  std::shared_ptr<shiftingbg::Background> background_;
  std::vector<std::shared_ptr<eng::Image>> glows_;
  double phase_ = 0;
};

}  // namespace

double glowAlpha(int row, double phaseMs) {
  constexpr double kTau = 2 * std::numbers::pi;
  return 0.5 + 0.5 * std::sin(kTau * phaseMs / GLOW_PERIOD_MS -
                              kTau * static_cast<double>(row) / GLOW_WAVELENGTH_ROWS);
}

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_achievements
