/*
 * Fills the engine's stage with sample objects and leaves them running on their own. openDemoScene
 * calls the helpers once, backdrop first, and keeps no state afterwards: motion goes on through
 * tweens that restart themselves, a frame listener, a timer and touch listeners. These callbacks
 * hold the engine by reference, so it must outlive them, and the objects by weak pointer, so a
 * removed object ends or skips its own work.
 */
#include "app/demo_scene.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"

namespace app {

namespace {

// The same number is given to reserveChannels and used as the channel to play on, so changing it
// alters both.
constexpr int kMusicChannel = 1;
constexpr double kMusicVolume = 0.35;

// A full-window backdrop, refitted every frame so it keeps covering the
// letterbox margins when the window changes shape.
void addBackground(eng::Engine& engine) {
  auto bg = eng::Rect::make(&engine.stage(), 320, 480, 640, 960);
  bg->tag = "demo.background";
  bg->setFillColor(14, 10, 34);
  std::weak_ptr<eng::Rect> weak = bg;
  // The listener holds the rectangle weakly and does nothing once it is gone. A rectangle is
  // placed by its centre, hence the half sizes: with originX -40 and viewableW 720, x is -40 + 360
  // = 320.
  auto fit = [&engine, weak]() {
    auto r = weak.lock();
    if (!r) return;
    const eng::Screen& s = engine.screen();
    r->width = s.viewableW;
    r->height = s.viewableH;
    r->x = s.originX + s.viewableW / 2;
    r->y = s.originY + s.viewableH / 2;
  };
  // Fitted once by hand, so the size is right before the listener's first call.
  fit();
  engine.frameListeners().add(fit);

  // The canvas itself, slightly lighter, so the margins show.
  auto canvas = eng::Rect::makeFromEdges(&engine.stage(), 0, 0, 640, 960);
  canvas->tag = "demo.canvas";
  canvas->setFillColor(24, 20, 58);
}

void addShapes(eng::Engine& engine) {
  eng::Group& stage = engine.stage();
  auto rect = eng::Rect::make(&stage, 110, 260, 110, 70);
  rect->tag = "demo.rect";
  rect->setFillColor(196, 14, 14);

  auto outline = eng::Rect::make(&stage, 250, 260, 90, 90);
  outline->tag = "demo.outline";
  outline->hasFill = false;
  outline->strokeWidth = 3;
  outline->setStrokeColor(255, 255, 255);
  outline->rotation = 15;

  auto circle = eng::Circle::make(&stage, 390, 260, 42);
  circle->tag = "demo.circle";
  circle->setFillColor(69, 156, 223);
  circle->strokeWidth = 2;
  circle->setStrokeColor(255, 255, 255);

  auto line = eng::Line::make(&stage, 460, 290, 500, 230);
  // Each append adds a corner to the line, which zigzags between y 290 and y 230 from x 460 to x
  // 580.
  line->append(540, 290);
  line->append(580, 230);
  line->tag = "demo.line";
  line->strokeWidth = 4;
  line->setStrokeColor(187, 177, 16);
}

// Grows and shrinks for ever: each half starts the next from its completion.
void pulse(eng::Engine& engine, std::weak_ptr<eng::Node> weak, bool grow) {
  // A node that has gone ends the chain here, because no further tween is started.
  auto node = weak.lock();
  if (!node) return;
  eng::TweenProps props;
  props.xScale = grow ? 1.3 : 1.0;
  props.yScale = grow ? 1.3 : 1.0;
  props.alpha = grow ? 1.0 : 0.6;
  eng::TweenOpts opts;
  opts.time = 700;
  opts.ease = grow ? eng::Ease::OutQuad : eng::Ease::InQuad;
  // The flag is flipped for the next half, so scale 1.3 at alpha 1 alternates with scale 1 at
  // alpha 0.6. Two halves of 700 ms make a cycle of 1400 ms.
  opts.onComplete = [&engine, weak, grow]() { pulse(engine, weak, !grow); };
  engine.tweens().to(node, props, opts);
}

// Slides from side to side, turning half a turn on each leg.
void glide(eng::Engine& engine, std::weak_ptr<eng::Node> weak, bool right) {
  auto node = weak.lock();
  if (!node) return;
  eng::TweenProps props;
  props.x = right ? 560.0 : 80.0;
  // The angle builds on the current one (180, 360, 540 and so on), so the square keeps turning the
  // same way. The x target is absolute, so the legs don't drift.
  props.rotation = node->rotation + 180;
  eng::TweenOpts opts;
  opts.time = 1600;
  opts.ease = eng::Ease::Linear;
  opts.onComplete = [&engine, weak, right]() { glide(engine, weak, !right); };
  engine.tweens().to(node, props, opts);
}

void addTweens(eng::Engine& engine) {
  auto orb = eng::Circle::make(&engine.stage(), 320, 420, 50);
  orb->tag = "demo.pulse";
  orb->setFillColor(255, 214, 120);
  // Starts at the low end of the pulse, so the first growing half looks like the later ones.
  orb->alpha = 0.6;
  pulse(engine, orb, true);

  auto glider = eng::Rect::make(&engine.stage(), 80, 530, 36, 36);
  glider->tag = "demo.glider";
  glider->setFillColor(120, 230, 160);
  glide(engine, glider, true);
}

void addSprite(eng::Engine& engine) {
  auto sheet = eng::ImageSheet::load(kDemoSheet, {kDemoFrameSize, kDemoFrameSize, kDemoFrames});
  // Frames count from 1 here, so 1 to kDemoFrames takes in the whole sheet.
  auto sprite = eng::Sprite::make(&engine.stage(), sheet,
                                  {eng::Sequence::range("spin", 1, kDemoFrames, 800, 0)});
  sprite->tag = "demo.sprite";
  sprite->x = 480;
  sprite->y = 660;
  sprite->setScale(1.5);
  sprite->setSequence("spin");
  sprite->play();
}

void addTexts(eng::Engine& engine) {
  auto title = eng::Text::make(&engine.stage(), "Veyra: Ashen Vigil", 320, 100, "MondaBold", 44);
  title->tag = "demo.title";

  auto hint = eng::Text::make(&engine.stage(),
                              "Tap anywhere for a ripple\nDrag the golden orb\nEngine demo", 320,
                              840, "MondaRegular", 26);
  hint->tag = "demo.hint";
  hint->setFillColor(200, 200, 220);

  auto clock = eng::Text::make(&engine.stage(), "0.0 s", 320, 160, "MondaRegular", 22);
  clock->tag = "demo.clock";
  clock->setFillColor(150, 150, 180);
  std::weak_ptr<eng::Text> weak = clock;
  // Ten updates a second match the single decimal shown: 12340 ms reads "12.3 s".
  engine.timers().every(100, [&engine, weak]() {
    if (auto t = weak.lock()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f s", engine.nowMs() / 1000.0);
      t->setText(buf);
    }
  });
}

// The golden orb follows the finger that grabbed it.
void addDraggable(eng::Engine& engine) {
  auto orb = eng::Circle::make(&engine.stage(), 160, 660, 38);
  orb->tag = "demo.orb";
  orb->setFillColor(255, 190, 60);
  orb->strokeWidth = 3;
  orb->setStrokeColor(255, 240, 200);
  std::weak_ptr<eng::Circle> weak = orb;
  // Held by shared pointer, so copies of the listener work on one map. The offset keeps the orb
  // from jumping to the finger: grabbed at x 150 with its centre at 160, it keeps +10 and stands
  // at 210 when the finger reaches 200.
  auto grab = std::make_shared<std::map<int, eng::Vec2>>();  // touch id -> offset
  orb->addTouchListener([&engine, weak, grab](const eng::TouchEvent& ev) {
    auto self = weak.lock();
    if (!self || !self->parent()) return false;
    // The orb's x and y are in its parent's space, so the touch is converted to that space first.
    const eng::Vec2 p = self->parent()->contentToLocal({ev.x, ev.y});
    if (ev.phase == eng::TouchPhase::Began) {
      engine.input().setFocus(ev.id, self.get());
      (*grab)[ev.id] = {self->x - p.x, self->y - p.y};
      self->setScale(1.15);
      return true;
    }
    auto it = grab->find(ev.id);
    // A finger without an entry did not start on the orb: its event is taken, but moves nothing.
    if (it == grab->end()) return true;
    // A finger that lifts elsewhere drops the orb there; a cancelled one
    // leaves it where it was last seen.
    if (ev.phase != eng::TouchPhase::Cancelled) {
      self->x = p.x + it->second.x;
      self->y = p.y + it->second.y;
    }
    // Ended and cancelled touches both give up the focus and the entry, so a later touch with the
    // same id starts afresh.
    if (ev.phase != eng::TouchPhase::Moved) {
      engine.input().setFocus(ev.id, nullptr);
      grab->erase(it);
      self->setScale(1);
    }
    return true;
  });
}

// Touches nobody took make a ripple and a click.
void addRipples(eng::Engine& engine) {
  const eng::SoundId click = engine.audio().loadSound("sfx_click_press.mp3");
  engine.input().addGlobalTouchListener([&engine, click](const eng::TouchEvent& ev) {
    if (ev.phase != eng::TouchPhase::Began) return false;
    auto ring = eng::Circle::make(&engine.stage(), ev.x, ev.y, 20);
    ring->tag = "demo.ripple";
    ring->hasFill = false;
    ring->strokeWidth = 3;
    ring->setStrokeColor(160, 220, 255);
    std::weak_ptr<eng::Node> weak = ring;
    eng::TweenProps props;
    props.xScale = 4;
    props.yScale = 4;
    props.alpha = 0;
    eng::TweenOpts opts;
    opts.time = 600;
    opts.ease = eng::Ease::OutQuad;
    // Without this, faded rings would pile up on the stage, one for each tap.
    opts.onComplete = [weak]() {
      if (auto n = weak.lock()) n->removeSelf();
    };
    engine.tweens().to(ring, props, opts);
    engine.audio().play(click);
    return true;
  });
}

void startMusic(eng::Engine& engine) {
  eng::Audio& audio = engine.audio();
  audio.reserveChannels(kMusicChannel);
  const eng::SoundId music = audio.loadStream("bgm_menu2.mp3");
  // Set before play, so the music doesn't begin at another volume.
  audio.setVolume(kMusicChannel, kMusicVolume);
  eng::PlayOpts opts;
  opts.channel = kMusicChannel;
  opts.loops = -1;
  audio.play(music, opts);
}

}  // namespace

void openDemoScene(eng::Engine& engine) {
  addBackground(engine);
  addShapes(engine);
  addTweens(engine);
  addSprite(engine);
  addTexts(engine);
  addDraggable(engine);
  addRipples(engine);
  startMusic(engine);
}

}  // namespace app
