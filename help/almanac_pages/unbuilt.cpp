/*
 * Builds a still page with a title 24 units above the canvas centre and a "not built" note 24
 * below it. The module keeps the title it was made with and puts it on each page it creates.
 */
#include "help/almanac_pages/unbuilt.h"

#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/userdata.h"

namespace almanac_pages::unbuilt {

namespace {

class Page : public almanac_page::Page {
 public:
  void tick(double) override {}
  nlohmann::ordered_json traceRecord() const override {
    // Nothing here changes after create, so the record is constant: no mode, no open instruction
    // and an empty creature list.
    return {
        {"mode", nullptr}, {"instruction", false}, {"creatures", nlohmann::ordered_json::array()}};
  }
};

class Module : public almanac_page::PageModule {
 public:
  explicit Module(std::string title) : title_(std::move(title)) {}
  std::shared_ptr<almanac_page::Page> create() override {
    auto page = std::make_shared<Page>();
    auto title =
        eng::Text::make(page.get(), title_, W / 2, H / 2 - 24, gfonts::fonts().mondabold, 36);
    title->tag = "almanac.unbuilt.title";
    auto note =
        eng::Text::make(page.get(), "not built", W / 2, H / 2 + 24, gfonts::fonts().vezus, 26);
    note->setFillColor(170, 160, 210);
    note->tag = "almanac.unbuilt.note";
    return page;
  }

 private:
  std::string title_;
};

}  // namespace

std::unique_ptr<almanac_page::PageModule> makeModule(const std::string& title) {
  return std::make_unique<Module>(title);
}

}  // namespace almanac_pages::unbuilt
