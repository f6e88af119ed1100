// The older twin of slideview2: the same pager, whose default touch area is a
// visible black rectangle of alpha 0 (so, unlike slideview2's, it takes no
// touches unless the owner makes it hit-testable), and which writes nothing
// to the console.
#pragma once

#include <memory>

#include "foundation/slideview2.h"

namespace slideView {

using Options = slideview2::Options;
using Slider = slideview2::Slider;

std::shared_ptr<Slider> create(const Options& options);

}  // namespace slideView
