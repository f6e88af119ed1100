/*
 * Builds the attack buttons and the gauge, and turns button events into purchases. setupPowerups
 * binds each button to attackButtonTouch with a shared Buy rule, and the Column it returns holds
 * the nodes that show() later updates from the meter level. Button, icon and name share the index
 * of their entry in ATTACKS, so the order of that table fixes both the layout and the prices
 * shown.
 */
#include "versus/attack_column.h"

#include "foundation/raudio.h"

namespace attack_column {

std::string iconImage(const std::string& id) {
  return "imgs/buttons/btn_powerup_" + id + ".png";
}

void Column::show(int level) {
  for (std::size_t i = 0; i < icons.size(); ++i)
    if (icons[i]) icons[i]->alpha = attack_meter::iconAlpha(level, attack_meter::ATTACKS[i].units);
  if (!powerup_fill) return;
  const attack_meter::Gauge g = attack_meter::gauge(level);
  powerup_fill->isVisible = g.visible;
  // A hidden gauge keeps its old height and place, as both are set again before it is next seen.
  if (!g.visible) return;
  powerup_fill->yScale = g.height;
  powerup_fill->y = g.y;
}

void attackButtonTouch(const std::string& phase, const std::string& id, const Buy& buy) {
  if (phase == "press") {
    raudio().playSfx("sfx_click_press");
    return;
  }
  // Calling buy here is the purchase itself, so it must stay behind the phase test and run once
  // per release.
  if (phase != "release" || !buy || !buy(id)) return;
  raudio().playSfx("sfx_click_release");
}

Column setupPowerups(eng::Group& panel, Buy buy, bool free) {
  Column c;
  // A copy of the list, so that removing nodes in the loop cannot disturb the iteration.
  const auto before = panel.children();
  for (const auto& node : before)
    if (node && node->tag == "attack_column") node->removeSelf();
  c.powerup_group = eng::Group::make(&panel);
  c.powerup_group->tag = "attack_column";
  auto backing = eng::Rect::make(c.powerup_group.get(), BACKING_X, BACKING_Y, BACKING_W, BACKING_H);
  backing->setFillColor(0, 0, 0);
  // Free buttons run the launch alone; paid ones only once the meter paid.
  Buy onRelease = free ? Buy([buy](const std::string& id) {
    if (buy) buy(id);
    return true;
  })
                       : std::move(buy);
  for (std::size_t i = 0; i < attack_meter::ATTACKS.size(); ++i) {
    const std::string id = attack_meter::ATTACKS[i].id;
    ui::ButtonOptions o;
    auto square = eng::Rect::make(nullptr, 0, 0, BUTTON_SIZE, BUTTON_SIZE);
    square->setFillColor(0, 0, 0);
    o.defaultSrc = std::shared_ptr<eng::Node>(square);
    o.overSrc = std::string(OVER_IMAGE);
    o.overX = o.overY = BUTTON_SIZE;
    o.id = id;
    o.onEvent = [onRelease](const ui::ButtonEvent& ev) {
      attackButtonTouch(ev.phase, ev.id, onRelease);
    };
    auto b = ui::newButton(o);
    c.powerup_group->insert(b);
    b->x = BUTTON_X;
    // The first button stands at -124 and the fifth at -124 + 64 × 4 = 132.
    b->y = FIRST_BUTTON_Y + BUTTON_PITCH * static_cast<double>(i);
    auto icon = eng::Image::make(b.get(), iconImage(id));
    icon->tag = id;
    icon->alpha = attack_meter::ICON_START;
    // The width test keeps an image without a size from causing a division by zero.
    if (id == "begin_frenzy" && icon->width > 0) icon->setScale(FRENZY_ICON_W / icon->width);
    c.powerup_names[i] = id;
    c.powerup_btns[i] = b;
    c.icons[i] = icon;
  }
  // One unit high and centred at 160.5, so its bottom edge is at 161, where gauge() also keeps it.
  c.powerup_fill = eng::Rect::make(c.powerup_group.get(), GAUGE_X, attack_meter::GAUGE_MAX_Y - 0.5,
                                   attack_meter::GAUGE_WIDTH, 1);
  c.powerup_fill->setFillColor(255, 255, 255);
  c.powerup_fill->tag = GAUGE_TAG;
  c.powerup_fill->isVisible = false;
  return c;
}

}  // namespace attack_column
