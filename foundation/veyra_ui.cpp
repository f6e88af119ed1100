/*
 * Builds an icon button and two meters out of engine images, shapes and groups. A button lays out
 * its content first, then stretches a hidden highlight over it; that highlight receives the
 * touches and passes them to the button, which drives the hover scale, bubble, sounds and the
 * owner's trigger. A held flag ties the phases of a touch together, so moves and releases count
 * only after a press. The meters share one method: a full picture sits in a group whose clip box
 * is moved with the ratio, and a glow is switched on at full.
 */
#include "foundation/veyra_ui.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/shapes.h"
#include "foundation/gfonts.h"
#include "foundation/raudio.h"

namespace veyra_ui {

namespace {

constexpr const char* kPressSound = "sfx_click_press";
constexpr const char* kReleaseSound = "sfx_click_release";

// Every sound of the kit goes through here, on the game's effect channels.
void playSound(const char* key) {
  if (Raudio::hasCurrent()) raudio().playSfx(key);
}

// The meters' glow goes on at a full ratio.
constexpr double kFull = 1;

}  // namespace

// ------------------------------------------------------------------ Button

std::shared_ptr<Button> newButton(const ButtonOptions& options) {
  // The button must already be owned by a shared pointer when build runs, because build takes a
  // weak pointer to it for the touch listener.
  auto button = std::make_shared<Button>();
  button->build(options);
  return button;
}

void Button::build(const ButtonOptions& o) {
  hoverScale_ = o.hover_scale;
  icon_glow = eng::Image::make(this, o.icon_glow);
  if (!o.glow_notint) icon_glow->setFillColor(GLOW_TINT[0], GLOW_TINT[1], GLOW_TINT[2]);
  icon = eng::Image::make(this, o.icon);
  if (o.text) {
    const std::string face = o.font.empty() ? gfonts::fonts().vezus : o.font;
    display_text = eng::Text::make(this, *o.text, 0, 0, face, o.fontSize);
    display_text->setFillColor(255, 255, 255);
  }
  if (o.icon_scale) {
    icon->setScale(*o.icon_scale);
    icon_glow->setScale(*o.icon_scale);
  }
  // Taken after the optional icon scale, so that leaving hover returns to the scaled size and not
  // to 1.
  base_scale = icon->xScale;

  // Centre the content: the icon's left edge and the label's right edge sit
  // half the content width either side of the origin.
  const double iconW = icon->width * icon->xScale;
  const double labelW = display_text ? display_text->width : 0;
  // An icon 40 wide, spacing 8 and a label 52 wide make 100: the icon is centred at -30 and the
  // label at 24, which leaves the 8 between -10 and -2.
  contentWidth_ = iconW + (display_text ? o.hspace + labelW : 0);
  icon->x = -contentWidth_ / 2 + iconW / 2;
  icon->y = 0;
  icon_glow->x = icon->x;
  icon_glow->y = icon->y;
  if (display_text) {
    display_text->x = contentWidth_ / 2 - labelW / 2;
    display_text->y = 0;
  }

  hl_glow = eng::Image::make(this, HL_GLOW_IMAGE);
  hl_glow->toBack();
  evrect = hl_glow;
  const double areaW = contentWidth_ + (display_text ? HIT_EXTRA_LABELLED : HIT_EXTRA_BARE);
  // Content 100 wide with a label asks for 170, so an image 85 wide gets a scale of 2. The floor
  // of 0 matters for a bare icon narrower than 10, whose area would otherwise turn negative and
  // mirror the image.
  if (hl_glow->width > 0) hl_glow->xScale = std::max(0.0, areaW) / hl_glow->width;
  if (o.hitHeight && hl_glow->height > 0) hl_glow->yScale = *o.hitHeight / hl_glow->height;
  hl_glow->x = display_text ? HIT_SHIFT_LABELLED : 0;
  hl_glow->y = 0;
  hl_glow->isVisible = false;
  // The highlight is invisible at rest, yet it has to receive the press that makes it visible.
  hl_glow->isHitTestable = true;
  // The button owns the highlight and the highlight holds this listener, so a shared pointer here
  // would form a cycle and keep the button alive for good.
  std::weak_ptr<Node> weak = weak_from_this();
  hl_glow->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<Button&>(*me).onTouch(ev);
  });

  if (o.bubble) buildBubble(*o.bubble);
}

void Button::buildBubble(const Bubble& b) {
  bubble_group = eng::Group::make(this);
  bubble_group->alpha = 0;
  const double y = b.pointer_y + 5;
  const std::string face = b.font.empty() ? gfonts::fonts().vezus : b.font;
  auto text =
      eng::Text::make(bubble_group.get(), b.text, b.pointer_x, b.pointer_y, face, b.font_size);
  auto pointer = eng::Image::make(bubble_group.get(), BUBBLE_POINTER_IMAGE);
  pointer->x = b.pointer_x;
  pointer->y = y;

  // The ends stand 10 units clear of the text; the right one is the left one
  // mirrored, its inner edge on the mirror line.
  const double innerLeft = b.pointer_x - text->width / 2 - 10;
  const double innerRight = b.pointer_x + text->width / 2 + 10;
  auto leftEdge = eng::Image::make(bubble_group.get(), BUBBLE_EDGE_IMAGE);
  leftEdge->x = innerLeft - leftEdge->width / 2;
  leftEdge->y = y;
  auto rightEdge = eng::Image::make(bubble_group.get(), BUBBLE_EDGE_IMAGE);
  rightEdge->xScale = -1;
  rightEdge->x = innerRight + rightEdge->width / 2;
  rightEdge->y = y;

  // Fills close the gaps between each end and the pointer.
  auto fill = [&](double from, double to) {
    auto f = eng::Image::make(bubble_group.get(), BUBBLE_FILL_IMAGE);
    // A pointer wider than the space between the ends leaves no gap, and the fill then gets width
    // 0 instead of a negative one.
    f->width = std::max(0.0, to - from);
    f->x = (from + to) / 2;
    f->y = y;
  };
  fill(innerLeft, pointer->x - pointer->width / 2);
  fill(pointer->x + pointer->width / 2, innerRight);
  // The text was created first to measure it, so it has to be raised above the pieces added since.
  text->toFront();
}

double Button::hitWidth() const {
  return hl_glow ? hl_glow->width * std::abs(hl_glow->xScale) : 0;
}

double Button::hitHeight() const {
  return hl_glow ? hl_glow->height * std::abs(hl_glow->yScale) : 0;
}

bool Button::inside(const eng::TouchEvent& ev) const {
  const eng::Vec2 p = contentToLocal({ev.x, ev.y});
  return std::abs(p.x) <= hitWidth() / 2 && std::abs(p.y) <= hitHeight() / 2;
}

void Button::setHover(bool on) {
  // The hover scale multiplies the rest scale: 1.2 on a base of 0.5 gives 0.6. Without one,
  // hovering keeps the rest scale.
  const double s = on && hoverScale_ ? *hoverScale_ * base_scale : base_scale;
  icon->setScale(s);
  icon_glow->setScale(s);
}

void Button::fadeBubble(double alpha) {
  if (!bubble_group) return;
  // A tap shorter than the fade would otherwise leave the fade-in running against the fade-out on
  // the same alpha.
  if (bubbleTween_) eng::cancelTween(bubbleTween_);
  eng::TweenProps props;
  props.alpha = alpha;
  eng::TweenOpts opts;
  opts.time = BUBBLE_FADE_MS;
  bubbleTween_ = eng::tweenTo(bubble_group, props, opts);
}

bool Button::onTouch(const eng::TouchEvent& ev) {
  eng::Input& input = eng::Engine::current().input();
  if (ev.phase == eng::TouchPhase::Began) {
    held_ = true;
    hl_glow->isVisible = true;
    setHover(true);
    // Moves and the release must keep coming here after the finger leaves the area, as the
    // branches below handle both.
    input.setFocus(ev.id, hl_glow.get());
    playSound(kPressSound);
    fadeBubble(1);
    return true;
  }
  if (!held_) return false;
  const bool in = inside(ev);
  if (ev.phase == eng::TouchPhase::Moved) {
    if (in) {
      // The highlight's visibility doubles as the memory of whether the finger was inside, so the
      // press sound repeats on re-entry but not on every move.
      if (!hl_glow->isVisible) playSound(kPressSound);
      hl_glow->isVisible = true;
    } else {
      hl_glow->isVisible = false;
    }
    setHover(in);
    return true;
  }
  // Ended or cancelled: a cancel inside counts as a release, as on the device.
  input.setFocus(ev.id, nullptr);
  hl_glow->isVisible = false;
  held_ = false;
  setHover(false);
  fadeBubble(0);
  if (in) {
    playSound(kReleaseSound);
    // The owner may close the screen holding this button from its trigger.
    auto keep = self();
    // Called through a copy, because the trigger may call disable(), which clears the member while
    // the function is still running. The held state is already reset by then.
    if (auto fn = trigger) fn(*this);
  }
  return true;
}

// A release still to come after this finds no trigger and calls nothing.
void Button::disable(double dimAlpha) {
  if (evrect) evrect->isHitTestable = false;
  trigger = nullptr;
  alpha = dimAlpha;
}

// ------------------------------------------------------------------ meters

namespace {

// Clips `fill` (a group whose content spans -h/2..h/2) to its lowest r * h.
void clipFromBottom(eng::Group& fill, double w, double h, double r) {
  // With y growing downward the bottom edge is h / 2. For h 80 and r 0.25, 20 units show, from y
  // 20 to 40.
  const double shown = std::clamp(r, 0.0, 1.0) * h;
  fill.setClip(eng::Box{-w / 2, h / 2 - shown, w / 2, h / 2});
}

}  // namespace

std::shared_ptr<ImageMeter> newImageMeter(const std::string& img) {
  auto m = std::make_shared<ImageMeter>();
  auto back = eng::Image::make(m.get(), img);
  back->alpha = 0.3;
  m->w_ = back->width;
  m->h_ = back->height;
  m->fill_ = eng::Group::make(m.get());
  eng::Image::make(m->fill_.get(), img);
  m->glow_ = eng::Image::make(m.get(), img);
  m->glow_->blend = eng::BlendMode::Add;
  m->glow_->setScale(1.1);
  m->glow_->isVisible = false;
  // Comes last because it uses the fill group, the glow and the stored size.
  m->setRatio(0);
  return m;
}

void ImageMeter::setRatio(double r) {
  // The finite test comes first because clamp would let NaN through; infinity therefore reads as
  // empty, not full.
  ratio_ = std::clamp(std::isfinite(r) ? r : 0.0, 0.0, 1.0);
  clipFromBottom(*fill_, w_, h_, ratio_);
  glow_->isVisible = ratio_ >= kFull;
}

std::shared_ptr<CircleMeter> newCircleMeter() {
  auto m = std::make_shared<CircleMeter>();
  auto ring = eng::Circle::make(m.get(), 0, 0, CircleMeter::RADIUS);
  ring->hasFill = true;
  ring->setFillColor(0, 0, 0, 0.5);
  ring->strokeWidth = 3;
  ring->setStrokeColor(GLOW_TINT[0], GLOW_TINT[1], GLOW_TINT[2]);
  m->fill_ = eng::Group::make(m.get());
  // The disc is 4 smaller than the radius the clip box uses, so it starts to show above a ratio of
  // 0.05 and is whole from 0.95.
  auto disc = eng::Circle::make(m->fill_.get(), 0, 0, CircleMeter::RADIUS - 4);
  disc->setFillColor(GLOW_TINT[0], GLOW_TINT[1], GLOW_TINT[2]);
  auto glow = eng::Circle::make(m.get(), 0, 0, CircleMeter::RADIUS + 8);
  glow->setFillColor(255, 255, 255, 0.35);
  glow->blend = eng::BlendMode::Add;
  glow->isVisible = false;
  m->glow_ = glow;
  m->setRatio(0);
  return m;
}

void CircleMeter::setRatio(double r) {
  // Kept as given, so ratio() can return 1.5 or -0.2, while the clip limits only what is drawn.
  ratio_ = std::isfinite(r) ? r : 0.0;
  clipFromBottom(*fill_, 2 * RADIUS, 2 * RADIUS, ratio_);
  glow_->isVisible = ratio_ >= kFull;
}

}  // namespace veyra_ui
