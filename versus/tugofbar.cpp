/*
 * Shows a share between two players as two strips that meet at a moving boundary. setRatio turns a
 * share into two widths and starts a tween for each; tick reads the white strip's tweened width
 * back, so the red tint and the sparks follow what is displayed and not the share just applied.
 * build must run before either, which create sees to. Icons from showEffect are independent of the
 * share.
 */
#include "versus/tugofbar.h"

#include <algorithm>
#include <cmath>

#include "foundation/gfonts.h"
#include "foundation/tween_helpers.h"

namespace tugofbar {

namespace {

// The rectangle is one unit wide, so its xScale is its width; the anchor, 0 or 1, is the end that
// stays put.
std::shared_ptr<eng::Rect> part(eng::Group* parent, double anchorX, double x, double shade,
                                const char* tag) {
  auto r = eng::Rect::make(parent, 0, 0, 1, PART_HEIGHT);
  r->anchorX = anchorX;
  r->x = x;
  r->setFillColor(shade, shade, shade);
  r->tag = tag;
  return r;
}

std::shared_ptr<eng::Text> label(eng::Group* parent, const char* text, eng::TextAlign align,
                                 double anchorX, double x) {
  auto t = eng::Text::make(parent, text, x, LABEL_Y, gfonts::fonts().vezus, LABEL_SIZE);
  t->align = align;
  t->anchorX = anchorX;
  return t;
}

bool isEffect(const std::string& name) {
  return std::find(EFFECTS.begin(), EFFECTS.end(), name) != EFFECTS.end();
}

}  // namespace

// At r = 0.5 white gets 184 + 92 = 276 and black 92. At r = 1 black comes to 0 and is lifted to
// LEAST_WIDTH.
Widths widthsFor(double r) {
  Widths w;
  w.white = HALF + HALF * r;
  w.black = LENGTH - w.white;
  w.white = std::max(w.white, LEAST_WIDTH);
  w.black = std::max(w.black, LEAST_WIDTH);
  return w;
}

std::shared_ptr<Bar> create(Options options) {
  auto bar = std::make_shared<Bar>();
  bar->build(std::move(options));
  return bar;
}

void Bar::build(Options options) {
  psystem = std::move(options.psystem);
  white = part(this, 0, -HALF, 255, "tugofbar_white");
  black = part(this, 1, HALF, 0, "tugofbar_black");
  you = label(this, YOU_TEXT, eng::TextAlign::Right, 1, -HALF - LABEL_GAP);
  opponent = label(this, OPPONENT_TEXT, eng::TextAlign::Left, 0, HALF + LABEL_GAP);
  // Changes nothing: both parts stay a unit wide until the first share that
  // moves at least MIN_CHANGE from 0.
  setRatio(0, true);
  old_xScale = HALF;
  timer = rtimer::create(SPARK_MS);
}

eng::TweenId Bar::tweenWidth(const std::shared_ptr<eng::Rect>& p, double width) {
  eng::TweenProps props;
  props.xScale = width;
  eng::TweenOpts o;
  o.time = TWEEN_MS;
  o.ease = eng::Ease::Linear;
  return eng::tweenTo(p, props, o);
}

void Bar::setRatio(double r, bool skip) {
  // Two lights both out give 0 / 0: the bar stays as it is.
  if (std::isnan(r)) return;
  r = std::clamp(r, -1.0, 1.0);
  if (std::fabs(ratio - r) < MIN_CHANGE) skip = true;
  if (skip) return;
  const Widths w = widthsFor(r);
  ratio = r;
  // Both old tweens go first, or two would drive the same xScale at once.
  eng::cancelTween(bartrans1);
  eng::cancelTween(bartrans2);
  bartrans1 = tweenWidth(white, w.white);
  bartrans2 = tweenWidth(black, w.black);
}

void Bar::tick(double dt) {
  white->x = -HALF;
  black->x = HALF;
  // Undoes widthsFor: a white width of 73.6 gives 73.6 / 184 - 1 = -0.6, the limit for red.
  const double shown = white->xScale / HALF - 1;
  if (shown < RED_BELOW)
    white->setFillColor(RED.r, RED.g, RED.b);
  else
    white->setFillColor(255, 255, 255);
  timer.tick(dt);
  if (!timer.isFinished()) return;
  timer.reset();
  const double width = white->xScale;
  if (psystem && width != old_xScale) {
    const auto colour = width > old_xScale ? rveyra_particles::kWhite : rveyra_particles::kBlack;
    // The boundary lies one white width from the left end; the bar's own x and y put it in the
    // parent's coordinates.
    psystem->spewFountain(x - HALF + width, y, colour);
  }
  old_xScale = width;
}

std::shared_ptr<eng::Image> Bar::showEffect(bool toYou, const std::string& effect) {
  // Only the attacks' own icons: the name never picks another file.
  if (!isEffect(effect)) return nullptr;
  auto icon = eng::Image::make(this, ICON_PREFIX + effect + ".png");
  icon->x = toYou ? you->x - you->width - ICON_GAP : opponent->x + opponent->width + ICON_GAP;
  icon->y = ICON_Y;
  // Held weakly, so the fade's callback neither keeps the icon alive nor touches one already gone.
  std::weak_ptr<eng::Node> weak = icon;
  tweens::scaleTo(icon, ICON_SCALE, tweens::over(ICON_MS));
  tweens::fadeTo(icon, 0, tweens::over(ICON_MS), [weak] {
    if (auto n = weak.lock()) n->removeSelf();
  });
  return icon;
}

}  // namespace tugofbar
