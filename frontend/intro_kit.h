// What the four scenes of the intro cinematic share: the scene clock, the fit
// scale, the camera layer, the cinema frame with its black bars, the "Skip
// intro" button, the drifting ambiance, the scene changes of the chain, and
// the Darkmite walking that the later scenes do.
//
// A scene derives from IntroScene: it draws its art in build() (into the
// camera layer when it has one), runs its timeline in frame(), and destroys
// what it made in cleanUp(). The base puts the frame and Skip above the art,
// counts the scene's clock (the ms since the scene was made, summed from the
// scene manager's frame dts, so a headless run and a window see the same
// timeline), and keeps asking for the scene's way out once it has
// one, since the scene manager takes only the request made when no change
// runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/listeners.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "foundation/stagehand.h"
#include "foundation/vector2.h"
#include "foundation/veyra_ui.h"
#include "gameplay/enemy_tap.h"

namespace intro_kit {

inline constexpr const char* TITLE_SCENE = "screen_title";
inline constexpr const char* FADE = "fade";
// The scene manager's effect time everywhere outside the fade from the first
// intro scene into the second.
inline constexpr double STANDARD_FX_MS = 200;

inline constexpr const char* LETTERBOX_IMAGE = "imgs/intro/letterbox.png";
inline constexpr double SIDE_BAR_W = 400;
inline constexpr double CAP_BAR_H = 300;

inline constexpr const char* SKIP_IMAGE = "imgs/intro/skip.png";
inline constexpr const char* SKIP_LABEL = "Skip intro";
inline constexpr double SKIP_FONT_SIZE = 22;
inline constexpr double SKIP_HSPACE = -6;
inline constexpr double SKIP_ALPHA = 0.5;
inline constexpr double SKIP_RIGHT_INSET = 50;
inline constexpr double SKIP_BOTTOM_INSET = 54;

inline constexpr const char* AMBIANCE_IMAGE = "imgs/ambiance.png";
inline constexpr double AMBIANCE_DRIFT_X = 2;   // units per second
inline constexpr double AMBIANCE_DRIFT_Y = 10;  // units per second

// Darkmites that walk this far past the top or the left are gone for good.
inline constexpr double STRAY_LIMIT = -70;
inline constexpr double DARKMITE_RADIUS = 16;

// ---------------------------------------------------------------------------
// Clock and pictures

// The scale that fits a picture of that height to the visible screen's.
double fitScale(double pictureHeight);
// A picture at scale s, centred on (x, y) (the canvas centre by default).
std::shared_ptr<eng::Image> addPicture(eng::Group& parent, const std::string& path, double s,
                                       double x, double y);
std::shared_ptr<eng::Image> addPicture(eng::Group& parent, const std::string& path, double s);

// The scene's background, centred and fitted to the visible height; returns
// its fit scale, which the scene's other art and the frame share.
double addBackground(eng::Group& parent, const std::string& path);

// Moves a picture by a speed in units per second over dt ms.
void drift(eng::Node& node, double vx, double vy, double dt);

// ---------------------------------------------------------------------------
// Camera layer

// The group that holds a scene's art and creatures. A zoom scales it about
// the canvas origin; a shake moves it by random whole offsets about its base.
class CameraLayer : public eng::Group {
 public:
  double base_x = 0, base_y = 0;

  static std::shared_ptr<CameraLayer> make(eng::Group& parent);
  void setBase(double x, double y);
  // Scale and base at once, the layer resting on its base.
  void zoomTo(double scale, double x, double y);
  void rest();
  // Base plus a whole offset from -amp to amp on each axis.
  void shake(int amp);
  // Base plus an offset given.
  void offset(double dx, double dy);
};

// ---------------------------------------------------------------------------
// Cinema frame and Skip

// The cinema frame's edges on the canvas.
struct FrameEdges {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The frame picture at scale s, centred, with four black bars just outside
// it that mask whatever lies beyond; on an iPad only the bars.
FrameEdges addCinemaFrame(eng::Group& parent, double s, bool ipad);

// The "Skip intro" button, its right centre 50 units in from the frame's
// right edge and 54 above its bottom (from the screen's edges where the
// frame reaches past them further than that). None in recording mode.
std::shared_ptr<veyra_ui::Button> addSkipButton(eng::Group& parent, const FrameEdges& frame,
                                                std::function<void()> onSkip, bool recording);

// Black over the whole visible screen, transparent until a scene fades it in
// (the closing scenes' fade to black, drawn above Skip).
std::shared_ptr<eng::Rect> addBlackCover(eng::Group& parent);

// The ambiance picture, centred, drifting right and down.
std::shared_ptr<eng::Image> addAmbiance(eng::Group& parent);
void driftAmbiance(eng::Node& ambiance, double dt);

// ---------------------------------------------------------------------------
// Scene changes

// Where a scene goes when it leaves: a scene name, an effect (empty for the
// plain swap) and, when set, the effect time put in force just before.
struct Exit {
  std::string scene;
  std::string effect;
  std::optional<double> fxMs;
};

// Asks the scene manager for the change, at `sceneMs` on the asking scene's
// clock. True when it was taken (no change was running).
bool requestChange(const Exit& exit, double sceneMs);

// The changes the intro asked for, kept only while recording is on (tests
// turn it on to read the chain without a launcher trace).
struct ChangeRecord {
  std::string from;  // the scene shown when it was asked for
  double sceneMs = 0;
  double ms = 0;  // the engine clock
  Exit exit;
  double fxMs = 0;  // the effect time in force for the change
  bool accepted = false;
};
void recordChanges(bool on);
const std::vector<ChangeRecord>& recordedChanges();
void clearRecordedChanges();

// The recording build switch as the intro reads it; tests may stand in a
// value for the build's own (none puts the build's back).
bool recordingMode();
void overrideRecordingMode(std::optional<bool> on);

// ---------------------------------------------------------------------------
// The scene base

class IntroScene : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override;

 protected:
  // Scenes 1 and 2 run while the effect time may be the long one, so their
  // Skip restores the standard first.
  explicit IntroScene(bool skipRestoresFx) : skipRestoresFx_(skipRestoresFx) {}

  // Draws the scene's art (below the frame); returns the fit scale of its
  // background, at which the frame is drawn too.
  virtual double build(Scene& scene) = 0;
  // Drawn above Skip (scene 4's final black cover).
  virtual void buildTop(Scene&) {}
  // Where Skip leads (with "fade").
  virtual const char* skipScene() const { return TITLE_SCENE; }
  // One frame of the timeline, dt in ms, t the scene clock after it.
  virtual void frame(double dt, double t) = 0;
  // Destroys what the scene made; runs once, at clean or module teardown.
  virtual void cleanUp() {}

  // A camera layer inside the scene group, tagged for the tree dumps.
  static std::shared_ptr<CameraLayer> makeCamera(Scene& scene);
  // Leaves by this way; the first one decided holds, and it is asked for
  // again every frame until the scene manager takes it.
  void leave(Exit exit);
  bool leaving() const { return exit_.has_value(); }
  double elapsed() const { return elapsed_; }

 private:
  void onFrame(double dt);
  void skip();
  void finish();

  bool skipRestoresFx_;
  double elapsed_ = 0;
  std::shared_ptr<veyra_ui::Button> skip_;
  std::optional<Exit> exit_;
  bool finished_ = false;
};

// ---------------------------------------------------------------------------
// Creatures of the later scenes

// Level 3 below 20, level 2 below 50, else 1, from a draw of 1 to 100.
int rollLevel();
// The rotation that faces a creature at `from` toward `to`.
double facing(const vector2& from, const vector2& to);

using DarkmiteList = std::vector<std::shared_ptr<enemy_tap::Darkmite>>;

// A whole walking speed from 25 to 40 units per second.
int rollWalkSpeed();
// A Darkmite of the level at p, facing `toward` and set to walk there at the
// speed (units per second). It has no owner and is never ticked.
std::shared_ptr<enemy_tap::Darkmite> placeDarkmite(eng::Group& parent, int lvl, const vector2& p,
                                                   const vector2& toward, double speed);
// Moves a Darkmite by dir x move_speed over dt ms and shows it there.
void walk(enemy_tap::Darkmite& d, double dt);
void walkAll(DarkmiteList& list, double dt);
// Destroys and drops the Darkmites past the top or the left edge.
void dropStrays(DarkmiteList& list);
// Destroys every creature of the list and empties it.
template <class List>
void destroyAll(List& list) {
  List gone;
  gone.swap(list);
  for (auto& e : gone)
    if (e) e->r_destroy();
}

// The engine-clock spacing of one kind's spawns.
class SpawnGate {
 public:
  SpawnGate();  // the scene's creation counts as the last spawn
  // More than `gapMs` since the last spawn.
  bool open(double gapMs) const;
  void mark();

 private:
  double lastMs_;
};

}  // namespace intro_kit
