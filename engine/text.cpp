/*
 * Looks up font files by name and keeps each text node's width and height matched to its string.
 * Creating a node or changing its string ends in measure(), which asks the current engine's
 * resources for the size.
 */
#include "engine/text.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/resources.h"

namespace eng {

void Fonts::registerFace(const std::string& name, const std::string& file) {
  files_[name] = file;
}

std::string Fonts::fileFor(const std::string& name) const {
  if (auto it = files_.find(name); it != files_.end()) return it->second;
  // A missing "systemBold" also lands here; with no "system" entry either, the result is an empty
  // string.
  if (auto it = files_.find(kSystem); it != files_.end()) return it->second;
  return {};
}

Fonts& fonts() {
  return Engine::current().fonts();
}

std::shared_ptr<Text> Text::make(Group* parent, const std::string& text, double x, double y,
                                 const std::string& font, double size) {
  auto t = std::make_shared<Text>();
  t->text_ = text;
  t->font_ = font;
  // A size nobody can read keeps the default rather than collapsing the text.
  if (std::isfinite(size) && size > 0) t->size_ = size;
  t->x = x;
  t->y = y;
  // Has to follow the assignments above, since it reads the string, font and size.
  t->measure();
  parentOrStage(parent).insert(t);
  return t;
}

void Text::setText(const std::string& t) {
  // HUD texts are set every frame, mostly to what they already say.
  if (t == text_) return;
  text_ = t;
  measure();
}

void Text::measure() {
  // Without an engine the old size stays, and setting the same string again later will not refresh
  // it.
  if (!Engine::hasCurrent()) return;
  const Vec2 m = Engine::current().resources().measureText(font_, size_, text_);
  width = m.x;
  height = m.y;
}

double measureWidth(const std::string& font, double size, const std::string& text) {
  if (!Engine::hasCurrent()) return 0;
  return Engine::current().resources().measureText(font, size, text).x;
}

double lineHeight(const std::string& font, double size) {
  if (!Engine::hasCurrent()) return 0;
  return Engine::current().resources().lineHeight(font, size);
}

}  // namespace eng
