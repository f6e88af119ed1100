/*
 * Builds the slider and toggle rows of the settings, carries their changes to the sound module and
 * the saved record, and draws the sparks. A touch on the knob runs through onKnobTouch to
 * placeKnob, which moves the knob and refits both rail pieces; the slider keeps no value of its
 * own but derives it from the knob's position. A toggle row only reports a finished touch through
 * onToggle, and its look changes when show is called. The level functions set the live volume and
 * the in-memory USERDATA together, and saveSettings hands that record on to be saved.
 */
#include "foundation/options_widgets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/native.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"

namespace options_widgets {

namespace {

// Stretches a rail piece over [from, to]; hidden when that is empty.
void fitPiece(eng::Image& piece, double from, double to) {
  // With the knob at 0 the left piece covers -299 to 0, so its length is 299 and its centre
  // -149.5. At either end of the rail one length is 0: that piece is hidden, and the floor keeps
  // its scale above zero.
  const double length = to - from;
  piece.x = (from + to) / 2;
  piece.xScale = std::max(MIN_PIECE_SCALE, length / piece.width);
  piece.isVisible = length > 0;
}

}  // namespace

// Shifts the range -299..299 to 0..598 before dividing: 149.5 gives 448.5 / 598 = 0.75.
double valueAt(double knobX) {
  return (knobX + RAIL_HALF) / RAIL_LENGTH;
}

// Both pieces are fitted from the clamped knob->x, not from x, so they meet at the knob even when
// the finger is far beyond the rail.
void Slider::placeKnob(double x) {
  knob->x = std::clamp(x, -RAIL_HALF, RAIL_HALF);
  fitPiece(*railLeft, -RAIL_HALF, knob->x);
  fitPiece(*railRight, knob->x, RAIL_HALF);
}

void Slider::setSliderValue(double v) {
  // std::clamp would let a NaN through to the knob's position, so a value that is not finite
  // counts as 0.
  if (!std::isfinite(v)) v = 0;
  placeKnob(-RAIL_HALF + RAIL_LENGTH * std::clamp(v, 0.0, 1.0));
}

bool Slider::onKnobTouch(const eng::TouchEvent& ev) {
  auto keep = self();  // a callback may take the screen down
  const double before = value();
  // Runs for every phase, so the first touch already centres the knob on the finger and may report
  // a change before held_ turns true.
  placeKnob(contentToLocal({ev.x, ev.y}).x);
  const double now = value();
  // Dragging past an end leaves the clamped value as it was, so onChange stays quiet there.
  if (now != before && onChange) onChange(now);
  eng::Input& input = eng::Engine::current().input();
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      held_ = true;
      input.setFocus(ev.id, knob.get());
      break;
    case eng::TouchPhase::Moved:
      if (onSpark) onSpark(x + knob->x, y + knob->y);
      break;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      // A cancelled touch lets go as an ended one does, so the knob never
      // keeps the focus of a finger that is gone.
      held_ = false;
      // held_ is already false here, so an onRelease that asks held() sees the knob as let go.
      if (onRelease) onRelease();
      input.setFocus(ev.id, nullptr);
      break;
  }
  return true;
}

std::shared_ptr<Slider> newSlider(const std::string& knobImage, const std::string& leftImage,
                                  const std::string& rightImage,
                                  std::function<void(double)> onChange,
                                  std::function<void()> onRelease, Look look) {
  auto s = std::make_shared<Slider>();
  s->railLeft = eng::Image::make(s.get(), leftImage);
  s->railRight = eng::Image::make(s.get(), rightImage);
  if (look.tinted) s->railRight->setFillColor(0, 0, 0);
  s->knob = eng::Image::make(s.get(), knobImage);
  s->onChange = std::move(onChange);
  s->onRelease = std::move(onRelease);
  // The slider owns the knob and the knob its listener; a shared pointer captured there would
  // close a cycle and keep the slider alive for good.
  std::weak_ptr<eng::Node> weak = s;
  s->knob->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<Slider&>(*me).onKnobTouch(ev);
  });
  s->setSliderValue(0);
  return s;
}

void ToggleRow::show(bool on) {
  on_ = on;
  const double white = 255, grey = look_.unchosen;
  onText->setFillColor(on ? white : grey, on ? white : grey, on ? white : grey);
  offText->setFillColor(on ? grey : white, on ? grey : white, on ? grey : white);
  // The light sits inside the chosen end and is then pushed outwards by 22. For a bar 100 wide
  // centred on 0 and a light 60 wide, on gives -50 + 30 - 22 = -42 and off gives 42.
  const double barLeft = bar->x - bar->width / 2, barRight = bar->x + bar->width / 2;
  light->x = on ? barLeft + light->width / 2 - LIGHT_OVERHANG
                : barRight - light->width / 2 + LIGHT_OVERHANG;
}

void ToggleRow::setActive(bool active) {
  active_ = active;
  const double a = active ? 1 : INACTIVE_ALPHA;
  for (eng::Node* n : {static_cast<eng::Node*>(label.get()), static_cast<eng::Node*>(onText.get()),
                       static_cast<eng::Node*>(offText.get()), static_cast<eng::Node*>(bar.get()),
                       static_cast<eng::Node*>(light.get())})
    n->alpha = a;
}

std::shared_ptr<ToggleRow> newToggleRow(const std::string& text, Look look) {
  auto row = std::make_shared<ToggleRow>();
  row->look_ = look;
  const std::string face = gfonts::fonts().vezus;
  row->label = eng::Text::make(row.get(), text, -RAIL_HALF, 0, face, TEXT_SIZE);
  row->label->anchorX = 0;
  row->offText = eng::Text::make(row.get(), "OFF", RAIL_HALF, 0, face, TEXT_SIZE);
  row->offText->anchorX = 1;
  row->bar = eng::Image::make(row.get(), BAR_IMAGE);
  if (look.tinted) row->bar->setFillColor(0, 0, 0);
  // The layout runs from right to left because each place needs the measured width of the part
  // before it. With "OFF" 50 wide, offLeft is 249 and the bar ends at 239; a bar 100 wide then
  // starts at 139 and "ON" ends at 129.
  const double offLeft = RAIL_HALF - row->offText->width;
  row->bar->x = offLeft - TOGGLE_GAP - row->bar->width / 2;
  row->light = eng::Image::make(row.get(), BAR_LIGHT_IMAGE);
  const double barLeft = row->bar->x - row->bar->width / 2;
  row->onText = eng::Text::make(row.get(), "ON", barLeft - TOGGLE_GAP, 0, face, TEXT_SIZE);
  row->onText->anchorX = 1;

  std::weak_ptr<eng::Node> weak = row;
  auto zone = [weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    if (!me) return false;
    auto& r = static_cast<ToggleRow&>(*me);
    if (!r.active()) return false;
    // Only Ended toggles; a cancelled touch is taken without effect.
    if (ev.phase == eng::TouchPhase::Ended && r.onToggle) r.onToggle();
    return true;
  };
  row->bar->addTouchListener(zone);
  row->onText->addTouchListener(zone);
  row->offText->addTouchListener(zone);
  row->show(false);
  return row;
}

void applyMusicLevel(double v) {
  raudio().setBgmVolume(v);
  USERDATA["audio_bgm_level"] = v;
}

void applyEffectsLevel(double v) {
  raudio().setSFXVolume(v);
  USERDATA["audio_sfx_level"] = v;
}

void releaseEffects() {
  raudio().playSfx("sfx_click_press");
  saveSettings();
}

void saveSettings() {
  utils_save::saveUserData(USERDATA);
}

double musicLevelNow() {
  return eng::audio().getVolume(Raudio::CHANNEL_BGM);
}

double savedEffectsLevel() {
  // A saved value that is not a number gives 0.5, the middle of the slider.
  const nlohmann::json& v = recordField(USERDATA, "audio_sfx_level");
  return v.is_number() ? v.get<double>() : 0.5;
}

void showToggle(ToggleRow& row, bool on, bool buzz) {
  row.show(on);
  if (on && buzz) eng::native().vibrate();
}

bool flipSavedFlag(const char* key) {
  // The old value is read through isSet and a plain boolean is written back, whatever form the
  // setting had before.
  const bool on = !isSet(recordField(USERDATA, key));
  USERDATA[key] = on;
  return on;
}

void spewFountain(eng::Group& parent, double x, double y) {
  eng::Rng& rng = eng::Engine::current().rng();
  for (int i = 0; i < SPARKS; ++i) {
    const double a = static_cast<double>(rng.integer(-30, 30));
    const double d = static_cast<double>(rng.integer(10, 50));
    const double rad = a * std::numbers::pi / 180;
    auto spark = eng::Rect::make(&parent, x, y, 2, 2);
    spark->setFillColor(255, 255, 255);
    std::weak_ptr<eng::Rect> weak = spark;
    eng::TweenProps flight;
    // The angle is measured from straight up, and y grows downwards, hence the minus. For a = 30
    // and d = 50 the spark ends 25 to the right and about 43 above its start.
    flight.x = x + d * std::sin(rad);
    flight.y = y - d * std::cos(rad);
    flight.rotation = a;
    eng::TweenOpts flightOpts;
    flightOpts.time = SPARK_FLIGHT_MS;
    // The fade starts only when the flight is done, and removal only after the fade, 450 ms in
    // all. The weak pointers let a spark that went away earlier drop out of the chain.
    flightOpts.onComplete = [weak] {
      auto s = weak.lock();
      if (!s) return;
      eng::TweenProps fade;
      fade.alpha = 0;
      eng::TweenOpts fadeOpts;
      fadeOpts.time = SPARK_FADE_MS;
      fadeOpts.onComplete = [weak] {
        if (auto gone = weak.lock()) gone->removeSelf();
      };
      eng::tweenTo(s, fade, fadeOpts);
    };
    eng::tweenTo(spark, flight, flightOpts);
  }
}

}  // namespace options_widgets
