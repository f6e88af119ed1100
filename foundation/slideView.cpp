/*
 * Forwards to the shared builder with the twin flag set.
 */
#include "foundation/slideView.h"

namespace slideView {

std::shared_ptr<Slider> create(const Options& options) {
  return slideview2::build(options, /*twin=*/true);
}

}  // namespace slideView
