/*
 * Runs a corpse from its making to its collection, and holds the random draws that decide what it
 * carries. create builds the pictures through init; tick then glides the corpse along its path,
 * swings it and, once it is killed, fades it. kill cuts the body in two and uncovers the content,
 * and get, which works only after kill, closes the light on the cage and fades the rest. Either
 * ending raises deleteFlag. Calls to the owner may destroy the corpse, so the methods hold a
 * shared pointer to it and check destroyed() before going on.
 */
#include "gameplay/realm_entity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/rng.h"
#include "foundation/userdata.h"

namespace realm_entity {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr const char* kSliceImage = "imgs/realm/slice.png";
constexpr const char* kPhotonIcon = "imgs/icon_photon.png";
// Up to this many photons show two icons, more show three.
constexpr int kFewPhotons = 8;
// The cage stands this much wider and taller than its power-up.
constexpr double kCagePadding = 30;
// The light closes in on the bars, not on the cage's outer edge.
constexpr double kCageRimPerScale = 9;
// Rotation of the slice picture for an "h" cut and for any other cut; kill adds up to 10 either
// way.
constexpr double kHorizontalStroke = 15, kVerticalStroke = -60;
constexpr int kStrokeJitter = 10;
constexpr double kStrokeScale = 2, kTiny = 0.01;
// How far the halves fly: a across the cut, b along it.
constexpr int kHalfAMin = 10, kHalfAMax = 20;
constexpr int kHalfBMin = 30, kHalfBMax = 70;
// The swing axis takes this share of a period to turn.
constexpr double kTurnShare = 0.8;

struct PhotonIcon {
  double scale, x, y;
};
// Icons are made in this order, so the largest comes last and lies on top.
constexpr PhotonIcon kFewIcons[] = {{0.4, 10, -10}, {0.8, -10, 10}};
constexpr PhotonIcon kManyIcons[] = {{0.4, 10, -10}, {0.6, -10, 10}, {0.8, -7, -10}};

// The kind of a corpse's second draw (1..100): the last draw of each band.
struct KindBand {
  int upTo;
  int powerup;  // EMPTY for photons
};
// The bounds must rise and end at 100, as the first band that reaches the draw wins. The shares
// are 40 for photons, 30 for the nova, 8 for each wipeout and 6 for the supernova.
constexpr KindBand kKindBands[] = {
    {40, Content::EMPTY},        {70, POWERUP_NOVA},          {78, POWERUP_WIPEOUT_TAP},
    {86, POWERUP_WIPEOUT_FLICK}, {94, POWERUP_WIPEOUT_SLASH}, {100, POWERUP_SUPERNOVA},
};
// The sum of the weights 14 - amt for amounts 2 to 12, that is 12 + 11 + ... + 2 = 77. It must be
// changed together with the amounts or the weight base.
constexpr int kPhotonDraws = 77;
constexpr int kMinPhotons = 2, kMaxPhotons = 12;
constexpr int kPhotonWeightBase = 14;

int draw(int lo, int hi) {
  return static_cast<int>(eng::rng().integer(lo, hi));
}

eng::TweenProps alphaTo(double a) {
  eng::TweenProps p;
  p.alpha = a;
  return p;
}

eng::TweenOpts timed(double ms, double delay = 0, std::function<void()> done = nullptr) {
  eng::TweenOpts o;
  o.time = ms;
  o.delay = delay;
  o.onComplete = std::move(done);
  return o;
}

vector2 centreOf(const eng::Node& node) {
  const eng::Box b = node.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// A function-local static is made on first use, and the optional lets cleanUp empty it again.
std::optional<CageSheetData>& cageCache() {
  static std::optional<CageSheetData> cache;
  return cache;
}

}  // namespace

nlohmann::json DEATH_SHEET_DATA = nlohmann::json::object();

// ---------------------------------------------------------------------------
// Power-ups

bool isPowerupIndex(int index) {
  return index >= 1 && index <= POWERUP_COUNT;
}

std::optional<std::string> powerupId(int index) {
  return powerup_getId(index);
}

std::optional<std::string_view> powerupName(int index) {
  if (!isPowerupIndex(index)) return std::nullopt;
  return POWERUP_NAMES[static_cast<std::size_t>(index - 1)];
}

std::optional<int> powerupCost(int index) {
  if (!isPowerupIndex(index)) return std::nullopt;
  return POWERUP_COSTS[static_cast<std::size_t>(index - 1)];
}

// ---------------------------------------------------------------------------
// Draws

int emptyShare(int n) {
  // Integer division takes one point off per 6 of n, down to 30 from n = 120 on. For n = 45 the
  // share is 50 - 7 = 43; a negative n counts as 0.
  return 50 - std::min(20, std::max(0, n) / 6);
}

int photonsForDraw(int d) {
  d = std::clamp(d, 1, kPhotonDraws);
  int upTo = 0;
  // Walks up the running total of the weights: 12 for amount 2, 23 for 3, 33 for 4, so d = 24
  // gives 4. The loop stops at 11 with a total of 75, which leaves draws 76 and 77 for 12.
  for (int amt = kMinPhotons; amt < kMaxPhotons; ++amt) {
    upTo += kPhotonWeightBase - amt;
    if (d <= upTo) return amt;
  }
  return kMaxPhotons;
}

Content graveyardGetPowerup(int n) {
  // Up to three draws are made in turn: empty or not, the kind, and for photons the amount. With n
  // = 0, a first draw of 51 goes on, and a kind of 75 passes the bands ending at 40 and 70 and
  // lands on the tap wipeout.
  if (draw(1, 100) <= emptyShare(n)) return Content::none();
  const int kind = draw(1, 100);
  for (const KindBand& band : kKindBands) {
    if (kind > band.upTo) continue;
    if (band.powerup == Content::EMPTY)
      return Content::ofPhotons(photonsForDraw(draw(1, kPhotonDraws)));
    return Content::ofPowerup(band.powerup);
  }
  return Content::ofPowerup(POWERUP_SUPERNOVA);
}

PowerupShares powerupShares(int level) {
  const int quarter = std::max(0, level) / 4;
  PowerupShares s;
  s.supernova = std::min(20, 1 + quarter);
  s.eachWipeout = std::min(20, 5 + quarter);
  // The nova takes what is left. At level 0 the shares are 1, 5 for each wipeout and 84; from
  // level 76 on they are 20, 20 and 20, so the nova never falls below 20.
  s.nova = 100 - s.supernova - 3 * s.eachWipeout;
  return s;
}

int getRandomPowerup(int level) {
  const PowerupShares s = powerupShares(level);
  const int d = draw(1, 100);
  const int w = s.eachWipeout;
  // The shares are laid end to end over 1 to 100. At level 20 a wipeout has 10, the nova 64 and
  // the supernova 6, so 1 to 30 are the three wipeouts, 31 to 94 the nova and 95 to 100 the
  // supernova.
  if (d <= w) return POWERUP_WIPEOUT_TAP;
  if (d <= 2 * w) return POWERUP_WIPEOUT_FLICK;
  if (d <= 3 * w) return POWERUP_WIPEOUT_SLASH;
  if (d <= 3 * w + s.nova) return POWERUP_NOVA;
  return POWERUP_SUPERNOVA;
}

// ---------------------------------------------------------------------------
// Shared pictures

const CageSheetData& getCageSheetData() {
  // The sheet is loaded on the first call only. The returned reference points into the cache and
  // must not be used after cleanUp.
  auto& cache = cageCache();
  if (!cache) {
    const CageSheetInfo& info = CAGE_SHEET_INFO;
    CageSheetData data;
    data.sheet = eng::ImageSheet::load(info.path, {info.frameW, info.frameH, info.numFrames});
    data.sequences.push_back(
        eng::Sequence::range(info.sequence, 1, info.numFrames, info.timeMs, info.loopCount));
    cache = std::move(data);
  }
  return *cache;
}

void cleanUp() {
  cageCache().reset();
  DEATH_SHEET_DATA = nlohmann::json::object();
}

// ---------------------------------------------------------------------------
// Bodies

BodyLayout bodyLayout(int id) {
  // Each entry is the x and y offset in the corpse's group and the scale; an id without a case is
  // centred at its natural size.
  switch (id) {
    case 1:
      return {0, 15, 1.7};
    case 2:
      return {-5, 20, 1.4};
    case 3:
      return {0, 10, 1.2};
    case 5:
      return {5, 15, 1.4};
    default:
      return {0, 0, 1};
  }
}

std::string bodyImage(int id) {
  return "imgs/realm/dead_" + std::to_string(id) + ".png";
}

std::string halfImage(int id, const std::string& half) {
  return "imgs/realm/dead_" + std::to_string(id) + "_half_" + half + ".png";
}

// ---------------------------------------------------------------------------
// Corpse

std::shared_ptr<Corpse> create(const NewOptions& opts) {
  // The corpse must be owned by a shared pointer before init, and for as long as it lives, since
  // weak_from_this gives nothing otherwise. The group joins the parent only after init, so the
  // photon centring and the cage fit are measured without the parent's transform.
  auto c = std::make_shared<Corpse>();
  c->spos = opts.spos;
  c->epos = opts.epos;
  c->powerup = opts.powerup;
  c->lgref = opts.lgref;
  c->init();
  if (opts.parent) opts.parent->insert(c->dgroup);
  return c;
}

Corpse::~Corpse() {
  r_destroy();
}

void Corpse::init() {
  if (inited_ || destroyed()) return;
  inited_ = true;
  // dir keeps the whole length of the path, so tick can scale it by the progress, while perpdir is
  // the unit axis of the swing.
  dir = epos.subtract(spos);
  perpdir = dir.rotate(90).normalized();
  internalTimer = 0;
  id = draw(1, BODY_KINDS);

  dgroup = std::make_shared<eng::Group>();
  entity::backRef(*dgroup).original_object = weakAs<Entity>();
  // Bottom up: the content, its cage, the body.
  buildContent();
  const BodyLayout look = bodyLayout(id);
  body = eng::Image::make(dgroup.get(), bodyImage(id));
  body->x = look.x;
  body->y = look.y;
  body->setScale(look.scale);

  dgroup->x = spos.x;
  dgroup->y = spos.y;
  moveTimer = rtimer::create(MOVE_MS);
  fadeTimer = rtimer::create(FADE_MS);
  // One random period serves both the swing and the interval between turns of its axis, so corpses
  // made together drift out of step.
  wobblingTime = draw(WOBBLE_PERIOD - WOBBLE_SPREAD, WOBBLE_PERIOD + WOBBLE_SPREAD);
  changeDirTimer = rtimer::create(wobblingTime);

  dgroup->alpha = 0;
  fadeInTween_ = life().tweenTo(dgroup, alphaTo(1), timed(FADE_IN_MS));
}

void Corpse::buildContent() {
  if (powerup.hasPhotons())
    buildPhotons(*powerup.photons);
  else if (powerup.hasPowerup())
    buildPowerup(powerup.powerup);
}

void Corpse::buildPhotons(int amt) {
  photon_group = eng::Group::make(dgroup.get());
  auto place = [&](const auto& icons) {
    for (const PhotonIcon& p : icons) {
      auto icon = eng::Image::make(photon_group.get(), kPhotonIcon);
      icon->setScale(p.scale);
      icon->x = p.x;
      icon->y = p.y;
    }
  };
  if (amt <= kFewPhotons)
    place(kFewIcons);
  else
    place(kManyIcons);
  // The icons sit off-centre; the cluster as a whole stands on the centre.
  const vector2 c = centreOf(*photon_group);
  const eng::Vec2 local = dgroup->contentToLocal({c.x, c.y});
  // The group still stands at the local origin, so moving it by the negated centre puts the
  // cluster on the origin: a centre of (3, -4) gives a position of (-3, 4).
  photon_group->x = -local.x;
  photon_group->y = -local.y;
}

void Corpse::buildPowerup(int index) {
  const std::string key = powerupId(index).value_or("");
  powerup_group = std::make_shared<PowerupPicture>();
  dgroup->insert(powerup_group);
  powerup_group->icon_glow =
      eng::Image::make(powerup_group.get(), "imgs/realm/" + key + "_glow.png");
  powerup_group->icon_glow->alpha = 0;
  powerup_group->icon = eng::Image::make(powerup_group.get(), "imgs/realm/" + key + ".png");

  const CageSheetData& sheet = getCageSheetData();
  cage = eng::Sprite::make(dgroup.get(), sheet.sheet, sheet.sequences);
  cage->setSequence(CAGE_SHEET_INFO.sequence);
  fitCage();
}

void Corpse::fitCage() {
  const eng::Box pic = powerup_group->contentBounds();
  const double padW = pic.width() + kCagePadding;
  const double padH = pic.height() + kCagePadding;
  if (cage->width <= 0 || cage->height <= 0) return;
  // One scale for both axes, taken from the longer padded side. A 50 by 40 picture pads to 80 by
  // 70, and a cage 100 wide is then scaled to 0.8.
  cage->setScale(padH < padW ? padW / cage->width : padH / cage->height);
}

void Corpse::tick(double dt, bool paused) {
  // The glide and the swing go on while paused; only the fade of a killed corpse waits.
  if (destroyed() || !dgroup) return;
  // A broken clock must not throw the corpse off the field.
  if (!(dt >= 0)) dt = 0;
  moveTimer.tick(dt);
  double r = moveTimer.getRatio();
  // A sine ease-out: half the time covers about 0.71 of the path, and the corpse slows as it
  // arrives.
  if (r < 1) r = std::sin(r * kPi / 2);
  const vector2 p = spos.add(dir.cmult(r));

  internalTimer += dt;
  const double period = std::max(1, wobblingTime);
  const double phase = std::fmod(internalTimer, period) / period;
  const vector2 q = p.add(perpdir.cmult(WOBBLE_AMPLITUDE * std::sin(2 * kPi * phase)));
  // A collected corpse stays put, so the light and the power-up animation meet it at the same
  // point.
  if (!gotten) {
    dgroup->x = q.x;
    dgroup->y = q.y;
  }

  // The swing axis starts to turn only after the corpse has arrived.
  if (moveTimer.isFinished()) {
    changeDirTimer.tick(dt);
    if (changeDirTimer.isFinished()) {
      turnSwingAxis();
      changeDirTimer.reset();
    }
  }

  if (killed && !paused) {
    fadeTimer.tick(dt);
    // This timer also runs on after collection, so the flag comes from it or from the fade in get,
    // whichever ends first.
    if (fadeTimer.isFinished()) deleteFlag = true;
    // Once collected, the collection's own fade shows instead.
    if (!gotten) {
      const double f = fadeTimer.getRatio();
      // Full alpha for the first half of the time, then a straight fall: a ratio of 0.75 gives
      // 0.5.
      dgroup->alpha = f < 0.5 ? 1 : std::max(0.0, 1 - (f - 0.5) / 0.5);
    }
  }
}

void Corpse::turnSwingAxis() {
  const vector2 goal = perpdir.rotate(draw(1, 360));
  // The old tweens go first, or two would write the same component. The new ones write through raw
  // pointers into this corpse, so they have to run on its own lifetime. They take 0.8 of the
  // period, for example 1600 ms of 2000, and so settle before the next turn.
  for (eng::TweenId& t : axisTweens_) life().cancelTween(t);
  const double ms = kTurnShare * wobblingTime;
  axisTweens_[0] = life().tweenValue(&perpdir.x, goal.x, timed(ms));
  axisTweens_[1] = life().tweenValue(&perpdir.y, goal.y, timed(ms));
}

void Corpse::kill(const std::string& cut, std::function<void()> onDone) {
  if (killed || destroyed() || !dgroup) return;
  // Set before the owner is called, so a second kill from inside the flash returns at once.
  killed = true;
  // The owner's flash may tear the field down; the corpse stays in memory
  // until this call ends.
  const auto keep = weak_from_this().lock();
  const bool horizontal = cut == "h";

  stroke = eng::Image::make(dgroup.get(), kSliceImage);
  stroke->x = body ? body->x : 0;
  stroke->y = body ? body->y : 0;
  stroke->rotation =
      (horizontal ? kHorizontalStroke : kVerticalStroke) + draw(-kStrokeJitter, kStrokeJitter);
  stroke->xScale = kTiny;

  if (lgref.present()) lgref->flashScreen();
  if (destroyed()) return;

  eng::TweenProps grow;
  grow.xScale = kStrokeScale;
  // The body is swapped for its halves at the moment the stroke reaches full length. The halves
  // are inserted after the stroke, which therefore has to be brought to the front again before it
  // fades; onDone runs when that fade ends.
  life().tweenTo(stroke, grow, timed(STROKE_GROW_MS, 0, [this, cut, onDone = std::move(onDone)] {
                   if (body) body->alpha = 0;
                   generateHalves(cut);
                   if (stroke) stroke->toFront();
                   life().tweenTo(stroke, alphaTo(0), timed(STROKE_FADE_MS, 0, [onDone] {
                                    if (onDone) onDone();
                                  }));
                 }));

  if (powerup_group) {
    life().tweenTo(powerup_group->icon, alphaTo(0), timed(GLOW_FADE_MS, GLOW_WAIT_MS));
    life().tweenTo(powerup_group->icon_glow, alphaTo(1), timed(GLOW_FADE_MS, GLOW_WAIT_MS));
  }
}

void Corpse::generateHalves(const std::string& cut) {
  if (destroyed() || !dgroup || half1) return;
  const bool horizontal = cut == "h";
  const double bx = body ? body->x : 0, by = body ? body->y : 0;
  half1 = eng::Image::make(dgroup.get(), halfImage(id, horizontal ? "h1" : "v1"));
  half2 = eng::Image::make(dgroup.get(), halfImage(id, horizontal ? "h2" : "v2"));
  // Each half is anchored on its cut edge, so both can be placed at the body's position and meet
  // along the cut.
  if (horizontal) {
    half1->setAnchor(eng::RefPoint::BottomCenter);
    half2->setAnchor(eng::RefPoint::TopCenter);
  } else {
    half1->setAnchor(eng::RefPoint::CenterRight);
    half2->setAnchor(eng::RefPoint::CenterLeft);
  }
  for (auto* half : {half1.get(), half2.get()}) {
    half->x = bx;
    half->y = by;
  }

  // Measured before the halves fly off, so the remains appear where the body was cut. The first
  // createRemains may destroy the corpse, hence the second check.
  const vector2 c1 = centreOf(*half1), c2 = centreOf(*half2);
  life().after(REMAINS_DELAY_MS, [this, c1, c2] {
    const auto keep = weak_from_this().lock();
    if (lgref.present()) lgref->createRemains(c1.x, c1.y);
    if (!destroyed() && lgref.present()) lgref->createRemains(c2.x, c2.y);
  });

  // Each half draws its own distances: a across the cut, b along it.
  auto fly = [&](const std::shared_ptr<eng::Image>& half, double sign) {
    double a = 0, b = 0;
    // In both branches the distance used for x is drawn first; swapping the draws would change the
    // results of a given random sequence.
    if (horizontal) {
      a = draw(kHalfAMin, kHalfAMax);
      b = draw(kHalfBMin, kHalfBMax);
    } else {
      b = draw(kHalfBMin, kHalfBMax);
      a = draw(kHalfAMin, kHalfAMax);
    }
    eng::TweenProps away;
    away.xScale = away.yScale = kTiny;
    // With a = 15 and b = 50, an "h" cut moves the halves by (-15, -50) and (15, 50), a vertical
    // one by (-50, -15) and (50, 15).
    away.x = bx + sign * (horizontal ? a : b);
    away.y = by + sign * (horizontal ? b : a);
    life().tweenTo(half, away, timed(HALVES_MS));
  };
  fly(half1, -1);
  fly(half2, +1);
}

void Corpse::get() {
  if (!killed || gotten || destroyed() || !dgroup) return;
  gotten = true;
  const auto keep = weak_from_this().lock();
  // A fade-in still running would pull the alpha up against the fade-out below.
  life().cancelTween(fadeInTween_);

  if (cage) {
    entity::LightDestroyRequest req;
    req.x = dgroup->x;
    req.y = dgroup->y;
    // Half the cage's width less its rim: 120 wide at scale 1.5 gives 60 - 13.5 = 46.5.
    req.r = cage->contentBounds().width() / 2 - kCageRimPerScale * cage->xScale;
    req.onComplete = life().guard([this] { breakCage(); });
    // Without an owner nothing calls back: the cage stays shut, and the
    // corpse still fades and is flagged.
    owner().showLightDestroyAnim(req);
    if (destroyed()) return;
  }

  life().tweenTo(dgroup, alphaTo(0),
                 timed(GET_FADE_MS, GET_WAIT_MS, [this] { deleteFlag = true; }));
}

void Corpse::breakCage() {
  if (cageBroken_ || destroyed() || !dgroup) return;
  // The flag makes the break happen once, even if the owner calls back again.
  cageBroken_ = true;
  const auto keep = weak_from_this().lock();
  if (cage) {
    cage->setSequence(CAGE_SHEET_INFO.sequence);
    cage->play();
  }
  // The glow is hidden because the owner's animation takes over the power-up at the same place and
  // scale.
  if (powerup_group && powerup_group->icon_glow) powerup_group->icon_glow->isVisible = false;
  entity::PowerupAnimRequest req;
  req.x = dgroup->x;
  req.y = dgroup->y;
  req.scale = dgroup->xScale;
  req.powerup = powerupId(powerup.powerup).value_or("");
  owner().showPowerupAnimation(req);
}

}  // namespace realm_entity
