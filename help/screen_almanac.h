// The almanac: a menu of five categories of the game's creatures and
// power-ups. Choosing one slides that category's demo page in from the right;
// the back button slides it out again and destroys it, and with no page open
// leads back to the help hub. One page is open at a time, and the screen
// ticks it every frame (see help/almanac_page.h for what a page is).
//
// A choice made while a page closes is ignored: the rows slide back into
// view before the close has ended, and a page opened then would be the one
// the close destroys, leaving the closing page alive.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/stagehand.h"
#include "gameplay/entity.h"
#include "help/almanac_page.h"

namespace screen_almanac {

inline constexpr const char* NAME = "screen_almanac";

struct Category {
  const char* id;
  const char* display_name;
  const char* img;
  double offx, offy;
};
inline constexpr Category CATEGORIES[] = {
    {"enemies", "Shadow Creatures", "wipeout_slash", 8, 8},
    {"special", "Special Creatures", "fogmite", 0, 0},
    {"powerups", "Normal Powerups", "supernova", 0, 0},
    {"versus", "Versus Mode Powerups", "versus", 0, 0},
    {"totems", "Totems", "totems", 0, 0},
};
inline constexpr double ROW_FIRST_ABOVE_CENTRE = 210, ROW_PITCH = 105;
inline constexpr double TILE_LEFT_OF_CENTRE = 300, TITLE_LEFT_OF_CENTRE = 200;
inline constexpr const char* TILE_IMAGE = "imgs/almanac/bigger_tile.png";
inline constexpr const char* TILE_OVER_IMAGE = "imgs/buttons/btn_powerup_holder_over.png";
inline constexpr double TILE_W = 115, TILE_H = 113, TILE_OVER_W = 126, TILE_OVER_H = 126;
// On a narrow visible screen the tiles keep this far inside its left edge,
// and a title closer to its tile than the gap moves right with the tile.
inline constexpr double TILE_EDGE_INSET = 4, TITLE_MIN_GAP = 12;
inline constexpr double TITLE_SIZE = 35;
inline constexpr double HIGHLIGHT_EXTRA_W = 90, HIGHLIGHT_EXTRA_H = 30;
inline constexpr double SLIDE_MS = 300, FADE_MS = 300;

// Where a row's tile and title stand on a visible screen whose left edge is
// at `left` (canvas units): the tile's centre x and the title's left edge x.
struct RowPlace {
  double tileX, titleX;
};
RowPlace rowPlace(double left);

class Almanac : public Scene {
 public:
  std::shared_ptr<almanac_page::Page> current_page;
  std::string current_id;
  bool loading = false;
  bool closing = false;
  std::shared_ptr<eng::Group> slidingLayer;

  // Per category id: pages made, ticks given, pages destroyed.
  std::map<std::string, int> made, ticks, destroyed;

  // Opens the page of category `id`; null when the call is ignored (a page
  // slides in or closes, or no such category).
  std::shared_ptr<almanac_page::Page> loadPage(const std::string& id);
  // Closes the open page; ignored while closing or with none open.
  void closePage();
  // The back button's action.
  void back();
  // Pages made and not yet destroyed.
  int alive() const;
  // The ALMANAC line's record.
  nlohmann::ordered_json traceRecord() const;
  // One frame: the open page's tick, then the trace.
  void frame(double dt);
  // Ends the screen's own tweens.
  void endWork() { life_.end(); }

 private:
  entity::Lifetime life_;
  eng::TweenId fadeIn_ = 0;
  std::vector<std::pair<std::string, std::shared_ptr<almanac_page::Page>>> undestroyed_;
};

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_almanac
