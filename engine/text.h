// Text objects and the font registry. Lines split on "\n" and are centred on
// each other; width and height are the measured size of the block.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/node.h"

namespace eng {

enum class TextAlign { Left, Center, Right };

// Maps font names (the game's platform names) to files.
class Fonts {
 public:
  static constexpr const char* kSystem = "system";
  static constexpr const char* kSystemBold = "systemBold";
  void registerFace(const std::string& name, const std::string& file);
  // The file for a name; unknown names fall back to the system face.
  std::string fileFor(const std::string& name) const;
  bool has(const std::string& name) const { return files_.count(name) > 0; }

 private:
  std::map<std::string, std::string> files_;
};

Fonts& fonts();

class Text : public Node {
 public:
  Text() : Node(NodeKind::Text) {}
  static std::shared_ptr<Text> make(Group* parent, const std::string& text, double x, double y,
                                    const std::string& font, double size);

  void setText(const std::string& t);  // re-measures
  const std::string& text() const { return text_; }
  const std::string& font() const { return font_; }
  double size() const { return size_; }
  Color color{1, 1, 1, 1};
  void setFillColor(double r, double g, double b, double a = 1) { color = Color::rgb255(r, g, b, a); }
  TextAlign align = TextAlign::Center;

 private:
  void measure();
  std::string text_, font_;
  double size_ = 20;
};

// Width of one line of text in content units.
double measureWidth(const std::string& font, double size, const std::string& text);
// Height of one line of the font at that size.
double lineHeight(const std::string& font, double size);

}  // namespace eng
