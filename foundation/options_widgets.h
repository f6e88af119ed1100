// The controls of the settings: the level slider (a knob dragged along a
// 598-unit rail), the ON/OFF toggle row and the spark fountain that rises
// from a moving knob. The settings screen and the in-game options panel
// build their rows from them, each in its own look.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/text.h"

namespace options_widgets {

inline constexpr double RAIL_HALF = 299;  // the knob runs from -299 to +299
inline constexpr double RAIL_LENGTH = 2 * RAIL_HALF;
inline constexpr double MIN_PIECE_SCALE = 0.001;
inline constexpr const char* KNOB_IMAGE = "imgs/options/knob.png";
inline constexpr const char* RAIL_LEFT_IMAGE = "imgs/options/rail_left.png";
inline constexpr const char* RAIL_RIGHT_IMAGE = "imgs/options/rail_right.png";
inline constexpr const char* BAR_IMAGE = "imgs/options/barbg.png";
inline constexpr const char* BAR_LIGHT_IMAGE = "imgs/options/barlight.png";
inline constexpr double TEXT_SIZE = 27;
inline constexpr double TOGGLE_GAP = 10;      // between the words and the bar
inline constexpr double LIGHT_OVERHANG = 22;  // the light beyond the bar's end
inline constexpr double INACTIVE_ALPHA = 0.3;
inline constexpr int SPARKS = 6;
inline constexpr double SPARK_FLIGHT_MS = 150, SPARK_FADE_MS = 300;

// The settings screen tints the empty rail and the toggle bar black and marks
// the unchosen word black; the in-game panel leaves the pictures as drawn and
// marks the unchosen word dark grey.
struct Look {
  bool tinted = true;
  double unchosen = 0;  // the grey level of the word not chosen
};
inline constexpr Look SCREEN_LOOK{true, 0};
inline constexpr Look PANEL_LOOK{false, 32};

// The slider's value for a knob position: 0 at the left end, 1 at the right.
double valueAt(double knobX);

class Slider : public eng::Group {
 public:
  std::shared_ptr<eng::Image> railLeft, railRight, knob;
  // Called with the new value when a touch moves the knob to another value.
  std::function<void(double)> onChange;
  // Called when the touch on the knob ends (or is cancelled).
  std::function<void()> onRelease;
  // Called while the knob is dragged, at the knob's place in the slider's
  // parent, where the sparks rise.
  std::function<void(double x, double y)> onSpark;

  // Clamps v to 0..1 and places the knob and the rail pieces for it; calls
  // neither callback.
  void setSliderValue(double v);
  double value() const { return valueAt(knob->x); }
  bool held() const { return held_; }

 private:
  friend std::shared_ptr<Slider> newSlider(const std::string&, const std::string&,
                                           const std::string&, std::function<void(double)>,
                                           std::function<void()>, Look);
  void placeKnob(double x);
  bool onKnobTouch(const eng::TouchEvent& ev);
  bool held_ = false;
};

// The three pictures bottom to top: the filled rail, the empty rail (tinted
// black in the screen's look), the knob.
std::shared_ptr<Slider> newSlider(const std::string& knobImage, const std::string& leftImage,
                                  const std::string& rightImage,
                                  std::function<void(double)> onChange,
                                  std::function<void()> onRelease, Look look = SCREEN_LOOK);

// A row of 598 units centred on its origin: the label at the left, then from
// the right end "OFF", the bar (tinted black) with its light, and "ON".
class ToggleRow : public eng::Group {
 public:
  std::shared_ptr<eng::Text> label, onText, offText;
  std::shared_ptr<eng::Image> bar, light;
  // Called when a touch ends on the bar, "ON" or "OFF" of an active row.
  std::function<void()> onToggle;

  // The row's look for a state: the chosen word white, the other in the
  // look's grey, the light at the chosen end.
  void show(bool on);
  bool shown() const { return on_; }
  // An inactive row is dimmed and takes no touches.
  void setActive(bool active);
  bool active() const { return active_; }

 private:
  friend std::shared_ptr<ToggleRow> newToggleRow(const std::string& label, Look look);
  bool on_ = false, active_ = true;
  Look look_;
};

std::shared_ptr<ToggleRow> newToggleRow(const std::string& label, Look look = SCREEN_LOOK);

// What both settings panels do as the player changes them. Levels take
// effect at once and are saved when a knob is let go; toggles are saved when
// the panel is left.
void applyMusicLevel(double v);    // the three music channels, and audio_bgm_level
void applyEffectsLevel(double v);  // every effect channel, and audio_sfx_level
void releaseEffects();             // the click, heard at the new level, then a save
void saveSettings();
double musicLevelNow();  // the volume of the first music channel
double savedEffectsLevel();
// Shows a toggle's state; `buzz` with `on` vibrates the device once, whatever
// the saved setting.
void showToggle(ToggleRow& row, bool on, bool buzz);
// Flips a saved on/off setting in the record (not saved yet); the new value.
bool flipSavedFlag(const char* key);

// Six white sparks that fly up from (x, y) of `parent` in a fan of +-30
// degrees, then fade and go.
void spewFountain(eng::Group& parent, double x, double y);

}  // namespace options_widgets
