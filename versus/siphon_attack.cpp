/*
 * Keeps the two sides of the siphon attack in parallel arrays indexed by slot: providers that
 * release requested motes, and absorbers with their drawn figures that drain the light. Placing
 * either kind goes through clear(), so the two never stand together. The field is given a pointer
 * to the absorber array, and motes are sent back toward the centre when the last absorber goes.
 */
#include "versus/siphon_attack.h"

#include <cmath>

#include "engine/image.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "gameplay/attack_looks.h"

namespace siphon_attack {

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

// Call validSlot() first: slot 0 would wrap round to a huge index.
std::size_t index(int slot) {
  return static_cast<std::size_t>(slot - 1);
}

bool validSlot(int slot) {
  return slot >= 1 && slot <= static_cast<int>(light_siphons::SLOTS);
}

}  // namespace

std::array<vector2, light_siphons::SLOTS> providerPlaces() {
  const double l = magicres::left(), r = magicres::right();
  const double t = magicres::top(), b = magicres::bottom();
  return {vector2(l, t), vector2(r, t), vector2(l, b), vector2(r, b)};
}

int drainMotes(int siphons) {
  // Adding 5 before the integer division rounds to nearest: 1 to 4 siphons give 13, 21, 29 and 37
  // tenths, hence 1, 2, 2 and 3 motes.
  return (DRAIN_TENTHS * siphons + 5) / 10;
}

Siphons::Siphons(play_field::PlayField& field) : field_(field) {}

Siphons::~Siphons() {
  life_.end();
  // Withdraws the pointer only if it is still ours, so another Siphons attached to the field since
  // then keeps its place.
  if (field_.siphons == &absorbers_) field_.siphons = nullptr;
  for (std::size_t i = 0; i < figures_.size(); ++i) removeFigure(i);
}

std::shared_ptr<eng::Group> Siphons::fadeIn(const vector2& at) {
  // A provider is only a point: an empty group that fades in like a figure.
  auto g = eng::Group::make(field_.particleLayer.get());
  g->x = at.x;
  g->y = at.y;
  g->alpha = 0;
  eng::TweenProps in;
  in.alpha = 1;
  eng::TweenOpts o;
  o.time = attack_looks::SIPHON_FADE_IN_MS;
  life_.tweenTo(g, in, o);
  return g;
}

// Takes away what is drawn in a slot, of either kind, and tolerates an empty one. The absorber
// entry itself is left to the caller.
void Siphons::removeFigure(std::size_t i) {
  if (figures_[i]) figures_[i]->removeSelf();
  figures_[i].reset();
  if (providers_[i] && providers_[i]->group) providers_[i]->group->removeSelf();
  providers_[i].reset();
}

void Siphons::clear() {
  // Read before the loop empties the slots; without absorbers the motes keep their course.
  const bool had = hasAbsorbers();
  // The test comes before the decrement takes effect, so the unsigned index runs 3, 2, 1, 0 and
  // stops without wrapping.
  for (std::size_t i = light_siphons::SLOTS; i-- > 0;) {
    removeFigure(i);
    absorbers_[i].reset();
  }
  if (had) resetMoteCourse(field_);
}

void Siphons::placeProviders() {
  clear();
  const auto places = providerPlaces();
  for (std::size_t i = 0; i < places.size(); ++i)
    providers_[i] = Provider{places[i], fadeIn(places[i]), false};
}

bool Siphons::removeProvider(int slot) {
  if (!validSlot(slot) || !providers_[index(slot)]) return false;
  if (auto& g = providers_[index(slot)]->group) g->removeSelf();
  providers_[index(slot)].reset();
  return true;
}

bool Siphons::requestMote(int slot) {
  if (!validSlot(slot) || !providers_[index(slot)]) return false;
  providers_[index(slot)]->hasGlowBullet = true;
  return true;
}

bool Siphons::hasProvider(int slot) const {
  return validSlot(slot) && providers_[index(slot)].has_value();
}

void Siphons::moteFrom(const vector2& at, double reach, eng::Rng& rng) {
  const double a = static_cast<double>(rng.integer(0, 359)) * M_PI / 180;
  field_.owner().createGlowBullet(at.add(vector2(std::cos(a), std::sin(a)).cmult(reach)));
}

void Siphons::emitProviderMotes(eng::Rng& rng) {
  for (auto& p : providers_) {
    if (!p || !p->hasGlowBullet) continue;
    // A flag, not a count: two requests before this frame yield one mote.
    p->hasGlowBullet = false;
    moteFrom(p->at, PROVIDER_MOTE_REACH, rng);
  }
}

void Siphons::placeAbsorbers() {
  clear();
  const auto places = light_siphons::absorberPlaces();
  if (!sheet_) sheet_ = attack_looks::loadSiphonSheet();
  for (std::size_t i = 0; i < places.size(); ++i) {
    absorbers_[i] = light_siphons::Absorber{places[i], std::nullopt, std::nullopt};
    figures_[i] = attack_looks::makeSiphon(*field_.particleLayer, life_, sheet_, places[i]);
  }
  // Points into this object, which is why the class cannot be copied and the destructor clears the
  // pointer.
  field_.siphons = &absorbers_;
}

std::optional<int> Siphons::stroke(const vector2& at, const std::string& gesture, double now) {
  if (!light_siphons::isStraightStroke(gesture)) return std::nullopt;
  const auto broke = light_siphons::strokeAgainst(absorbers_, at, gesture, now);
  if (!broke) return std::nullopt;
  if (figures_[*broke]) figures_[*broke]->removeSelf();
  figures_[*broke].reset();
  // Nothing here empties the absorber slot; the test relies on strokeAgainst() having done so.
  if (!hasAbsorbers()) resetMoteCourse(field_);
  return static_cast<int>(*broke) + 1;
}

std::vector<int> Siphons::absorberSlots() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < absorbers_.size(); ++i)
    if (absorbers_[i]) out.push_back(static_cast<int>(i) + 1);
  return out;
}

int Siphons::drain(double dt, double& target, eng::Rng& rng) {
  drainTimer_.tick(dt);
  if (!drainTimer_.isFinished()) return 0;
  // The clock also runs with no siphons standing, so siphons placed 400 ms into a period first
  // drain 600 ms later.
  drainTimer_.reset();
  const int n = static_cast<int>(absorberSlots().size());
  if (n == 0) return 0;
  // The floor holds at each step: a target of 10 with four siphons goes 9.2, 8.4, 8, 8. The motes
  // follow the number of siphons, so three still leave.
  for (int i = 0; i < n; ++i) target = std::max(MIN_RADIUS, target - DRAIN_TENTHS / 10.0);
  const int motes = drainMotes(n);
  for (int i = 0; i < motes; ++i) moteFrom(kCentre, DRAIN_MOTE_REACH, rng);
  return motes;
}

void resetMoteCourse(play_field::PlayField& field) {
  const vector2 centre(magicres::CENTER_X, magicres::CENTER_Y);
  for (play_field::Shot& m : field.glowbullets)
    if (!m.isDead && m.image)
      m.r_vel = centre.subtract(m.position()).normalized().cmult(light_siphons::MOTE_COURSE_SPEED);
}

}  // namespace siphon_attack
