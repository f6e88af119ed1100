/*
 * Keeps one shared do-nothing sink, built on the first call to nullSink.
 */
#include "gameplay/kill_sink.h"

namespace kill_sink {

KillSink::~KillSink() = default;

NullSink& nullSink() {
  static NullSink sink;
  return sink;
}

}  // namespace kill_sink
