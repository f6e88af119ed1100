/*
 * Drives an engine from code, with time that moves by fixed steps and sound that is logged and
 * timed instead of played. HeadlessApp builds the backend, hands it to the engine, then feeds it
 * frames, touches, keys and system events. The backend answers a wait for the next frame by
 * pushing its clock on, and derives the date from that clock. RecordingAudioOut stamps its log
 * from clock_.ms and works out from it whether a channel still sounds, so results depend on
 * simulated time and not on the machine's speed.
 */
#include "engine/headless.h"

#include <SDL.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/render.h"

namespace eng {

namespace {

// Whole days since 1970-01-01 of a Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day last: January and February belong to
  // the year before.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of that March-based year, from 0: 1 March gives (153 * 0 + 2) / 5 + 1 - 1 = 0, 1 January
  // gives 1532 / 5 = 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days; 719468 is the day count at 1970-01-01, so that date comes
  // out as 0.
  return era * 146097 + doe - 719468;
}

// Rounds down where plain division rounds towards zero, so times before 1970 land on the right
// day: -1 / 86400 gives -1, not 0. `b` must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Only `s` is folded to lower case (ASCII), so `suffix` has to be passed in lower case or it never
// matches.
bool endsWith(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = s[s.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool readable(const std::string& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Duration of a WAV file from its header, or -1 when it is not a WAV that
// can be decoded.
double wavLengthMs(const std::string& file) {
  SDL_AudioSpec wavFormat;
  Uint8* buffer = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &wavFormat, &buffer, &bytes)) return -1;
  SDL_FreeWAV(buffer);
  // Bytes for one sample on every channel: 16-bit stereo takes 4, so 176400 bytes at 44100 Hz last
  // 1000 ms.
  const double frameBytes = (SDL_AUDIO_BITSIZE(wavFormat.format) / 8.0) * wavFormat.channels;
  if (frameBytes <= 0 || wavFormat.freq <= 0) return -1;
  return bytes / frameBytes / wavFormat.freq * 1000.0;
}

// Slack in milliseconds for advance(): added-up frame times are rounded, and a clock a hair short
// of its target would otherwise cost one more frame.
constexpr double kClockEpsilon = 1e-6;

}  // namespace

// The inverse of daysFromCivil, with the time of day split off first. Flooring keeps `secs` within
// 0..86399 even for negative input: -1 becomes day -1 and second 86399, which is 1969-12-31
// 23:59:59.
LocalDate utcDateOf(std::int64_t epochSeconds) {
  std::int64_t days = floorDiv(epochSeconds, 86400);
  std::int64_t secs = epochSeconds - days * 86400;
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0, so 10 and 11 are January and February, and the year below gets
  // its 1 back for them.
  const std::int64_t mp = (5 * doy + 2) / 153;
  LocalDate out;
  out.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  out.year = static_cast<int>(yoe + era * 400 + (out.month <= 2 ? 1 : 0));
  out.hour = static_cast<int>(secs / 3600);
  out.minute = static_cast<int>(secs / 60 % 60);
  out.second = static_cast<int>(secs % 60);
  return out;
}

// Time fields are added without a range check, so hour 24 gives midnight of the next day.
std::int64_t epochOfUtcDate(const LocalDate& date) {
  return daysFromCivil(date.year, date.month, date.day) * 86400 + date.hour * 3600 +
         date.minute * 60 + date.second;
}

// --- RecordingAudioOut

int RecordingAudioOut::load(const std::string& file) {
  // A missing file cannot be loaded by the mixer either; a WAV is measured so
  // sounds end on time, other formats play until stopped.
  double length = -1;
  if (readable(file)) {
    length = wavLengthMs(file);
    // Length 0 stands for unknown; a file named .wav that cannot be decoded keeps its negative
    // length and fails to load.
    if (length < 0 && !endsWith(file, ".wav")) length = 0;
  }
  AudioCall call;
  call.what = "load";
  call.file = file;
  if (length < 0) {
    record(call);
    return 0;
  }
  loaded_.push_back({file, length});
  // Handles are the position in loaded_ plus one, which leaves 0 to mean failure. Entries must
  // keep their order, or handles already given out would point at other sounds.
  call.handle = static_cast<int>(loaded_.size());
  record(call);
  return call.handle;
}

double RecordingAudioOut::lengthMs(int handle) const {
  if (handle < 1 || handle > static_cast<int>(loaded_.size())) return 0;
  return loaded_[handle - 1].lengthMs;
}

std::string RecordingAudioOut::fileOf(int handle) const {
  if (handle < 1 || handle > static_cast<int>(loaded_.size())) return {};
  return loaded_[handle - 1].file;
}

std::vector<int> RecordingAudioOut::targets(int ch) const {
  // Channel 0 addresses every channel, as the mixer's -1 does.
  std::vector<int> out;
  if (ch == 0) {
    for (int i = 1; i <= Audio::kChannels; ++i) out.push_back(i);
  } else if (ch > 0) {
    out.push_back(ch);
  }
  return out;
}

// Finished pauses plus the one still running, so a channel's elapsed time stands still while it is
// frozen.
double RecordingAudioOut::pausedSoFar(const Channel& c) const {
  return c.pausedMs + (frozen(c) ? clock_.ms - c.pauseBeganMs : 0);
}

// Call this after changing a pause flag, with what frozen() said before the change. Only a real
// switch opens or closes a span, so pausing twice does not restart the count.
void RecordingAudioOut::freeze(Channel& c, bool wasFrozen) {
  const bool now = frozen(c);
  if (!wasFrozen && now) c.pauseBeganMs = clock_.ms;
  if (wasFrozen && !now) c.pausedMs += clock_.ms - c.pauseBeganMs;
}

void RecordingAudioOut::record(AudioCall call) {
  call.atMs = clock_.ms;
  calls_.push_back(std::move(call));
  // Without keepEveryCall_ the oldest call drops out once there are more than kRecentCalls, and
  // callsOf() no longer finds it.
  if (!keepEveryCall_ && calls_.size() > kRecentCalls) calls_.pop_front();
}

void RecordingAudioOut::play(int ch, int handle, int loops) {
  if (ch > 0) {
    Channel& c = channel(ch);
    c.handle = handle;
    c.loops = loops;
    c.active = true;
    c.paused = false;
    c.startMs = clock_.ms;
    c.pausedMs = 0;
    // If the channel is frozen from its start, the pause has to count from now, or time before the
    // sound began would be subtracted.
    c.pauseBeganMs = clock_.ms;
  }
  AudioCall call;
  call.what = "play";
  call.channel = ch;
  call.handle = handle;
  call.loops = loops;
  call.volume = volume(ch);
  call.file = fileOf(handle);
  record(call);
}

void RecordingAudioOut::stop(int ch) {
  for (int t : targets(ch)) {
    auto it = channels_.find(t);
    // Looking up with find() adds no entry for channels that were never used.
    if (it == channels_.end()) continue;
    it->second.active = false;
    it->second.paused = false;
  }
  AudioCall call;
  call.what = "stop";
  call.channel = ch;
  record(call);
}

void RecordingAudioOut::pause(int ch) {
  for (int t : targets(ch)) {
    auto it = channels_.find(t);
    if (it == channels_.end() || !it->second.active) continue;
    const bool was = frozen(it->second);
    it->second.paused = true;
    freeze(it->second, was);
  }
  AudioCall call;
  call.what = "pause";
  call.channel = ch;
  record(call);
}

void RecordingAudioOut::resume(int ch) {
  for (int t : targets(ch)) {
    auto it = channels_.find(t);
    if (it == channels_.end() || !it->second.active) continue;
    const bool was = frozen(it->second);
    it->second.paused = false;
    freeze(it->second, was);
  }
  AudioCall call;
  call.what = "resume";
  call.channel = ch;
  record(call);
}

void RecordingAudioOut::setVolume(int ch, double v) {
  bool changed = false;
  for (int t : targets(ch)) {
    // The old volume must be read before the next line overwrites it. Setting the value a channel
    // already has leaves no call in the log.
    changed = changed || volume(t) != v;
    channel(t).volume = v;
  }
  if (!changed) return;
  AudioCall call;
  call.what = "volume";
  call.channel = ch;
  call.volume = v;
  record(call);
}

double RecordingAudioOut::volume(int ch) const {
  auto it = channels_.find(ch);
  return it == channels_.end() ? 1.0 : it->second.volume;
}

// The end of a sound is worked out here and never stored: `active` stays true after it. `loops`
// counts repeats after the first run, so 500 ms with 2 loops lasts 1500 ms; a negative count or an
// unknown length lasts until stop().
bool RecordingAudioOut::playing(int ch) const {
  auto it = channels_.find(ch);
  if (it == channels_.end() || !it->second.active) return false;
  const Channel& c = it->second;
  const double length = lengthMs(c.handle);
  if (length <= 0 || c.loops < 0) return true;
  const double elapsed = clock_.ms - c.startMs - pausedSoFar(c);
  return elapsed < length * (c.loops + 1);
}

int RecordingAudioOut::handleOn(int ch) const {
  // playing() is true only for a channel that has an entry, so at() finds it.
  return playing(ch) ? channels_.at(ch).handle : 0;
}

void RecordingAudioOut::pauseDevice(bool paused) {
  // Each channel's state is taken before devicePaused_ changes, since freeze() needs the state
  // from before the switch.
  std::vector<std::pair<Channel*, bool>> before;
  for (auto& entry : channels_) before.emplace_back(&entry.second, frozen(entry.second));
  devicePaused_ = paused;
  for (auto& [c, was] : before) freeze(*c, was);
  AudioCall call;
  call.what = "device";
  call.paused = paused;
  record(call);
}

std::vector<AudioCall> RecordingAudioOut::callsOf(const std::string& what) const {
  std::vector<AudioCall> out;
  for (const auto& c : calls_)
    if (c.what == what) out.push_back(c);
  return out;
}

// --- HeadlessBackend

HeadlessBackend::HeadlessBackend(HeadlessConfig config)
    : pixelW_(config.pixelW),
      pixelH_(config.pixelH),
      dtMs_(config.dtMs > 0 ? config.dtMs : HeadlessConfig{}.dtMs),
      epochAtZero_(config.epochAtZero),
      fixedTextMetrics_(config.fixedTextMetrics) {
  // Repeats the size through the setter, which replaces zero or negative sides with the defaults.
  setPixelSize(config.pixelW, config.pixelH);
}

std::int64_t HeadlessBackend::epochSeconds() {
  return epochAtZero_ + static_cast<std::int64_t>(std::floor(clock_.ms / 1000.0));
}

void HeadlessBackend::waitNextFrame(double) {
  // Nothing sleeps: the wait is one step of the clock, whatever time was asked for.
  advanceClock(dtMs_);
}

void HeadlessBackend::advanceClock(double ms) {
  // Time never runs backwards.
  if (ms > 0) clock_.ms += ms;
}

void HeadlessBackend::setDtMs(double ms) {
  if (ms > 0) dtMs_ = ms;
}

void HeadlessBackend::setDateNow(const LocalDate& date) {
  // Takes off the whole seconds already run, so epochSeconds() gives `date` at once. The clock's
  // fraction stays: set at 2500 ms, the next second comes after 500 ms.
  epochAtZero_ = epochOfUtcDate(date) - static_cast<std::int64_t>(std::floor(clock_.ms / 1000.0));
}

void HeadlessBackend::setPixelSize(int w, int h) {
  // A window has at least one pixel; a zero size would make the letterbox
  // scale zero and every touch land on infinity.
  pixelW_ = w > 0 ? w : HeadlessConfig{}.pixelW;
  pixelH_ = h > 0 ? h : HeadlessConfig{}.pixelH;
}

// --- HeadlessApp

namespace {

std::string makeTempDocuments() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "veyra-docs-XXXXXX").string();
  // mkdtemp creates the folder and writes its real name over the X's in `pattern`; an empty result
  // means it failed.
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

HeadlessApp::HeadlessApp(HeadlessOptions options) {
  documentsDir_ = options.documentsDir;
  if (documentsDir_.empty()) {
    documentsDir_ = makeTempDocuments();
    // Only a folder made here is deleted at the end, never one the caller named.
    ownsDocuments_ = !documentsDir_.empty();
  }
  HeadlessConfig config;
  config.pixelW = options.pixelW;
  config.pixelH = options.pixelH;
  config.dtMs = options.dtMs;
  config.epochAtZero = options.epochAtZero;
  config.fixedTextMetrics = options.fixedTextMetrics;
  auto backend = std::make_unique<HeadlessBackend>(config);
  // The plain pointer has to be taken before the move below empties `backend`; it must not be used
  // after engine_ is gone.
  backend_ = backend.get();
  EngineConfig engineConfig;
  engineConfig.documentsDir = documentsDir_;
  engineConfig.assetsDir = options.assetsDir;
  engineConfig.device = options.device;
  engineConfig.seed = options.seed;
  engineConfig.wallClockStart = options.wallClockStart;
  engine_ = std::make_unique<Engine>(std::move(backend), engineConfig);
}

HeadlessApp::~HeadlessApp() {
  // The engine goes first, so its folder still exists while it shuts down. The error code keeps a
  // failed removal from throwing out of the destructor.
  engine_.reset();
  if (ownsDocuments_) {
    std::error_code ec;
    std::filesystem::remove_all(documentsDir_, ec);
  }
}

// The count includes the frame whose call returned false and ended the run.
int HeadlessApp::step(int frames) {
  int ran = 0;
  for (int i = 0; i < frames && !finished(); ++i) {
    ++ran;
    if (!engine_->frame(backend_->dtMs())) break;
  }
  return ran;
}

// Runs whole frames until the time is reached, so it may overshoot: 33 ms at 16 ms a frame takes 3
// frames and ends at 48.
int HeadlessApp::advance(double ms) {
  const double target = nowMs() + ms - kClockEpsilon;
  int ran = 0;
  while (nowMs() < target && !finished()) ran += step(1);
  return ran;
}

TouchRecord HeadlessApp::touch(TouchPhase phase, int id, double x, double y) {
  return engine_->touch(phase, id, x, y);
}

// No frame runs after the release; the caller steps on to see what follows. With framesHeld 0 both
// touches fall between the same two frames.
void HeadlessApp::tap(double x, double y, int id, int framesHeld) {
  touch(TouchPhase::Began, id, x, y);
  step(framesHeld);
  touch(TouchPhase::Ended, id, x, y);
}

// Frames run before each point after the first, and the last point is sent as Ended with no Moved
// before it: three points give Began, Moved, Ended.
void HeadlessApp::drag(const std::vector<Vec2>& points, int id, int framesPerStep) {
  if (points.empty()) return;
  touch(TouchPhase::Began, id, points.front().x, points.front().y);
  if (points.size() == 1) {
    step(framesPerStep);
    touch(TouchPhase::Ended, id, points.front().x, points.front().y);
    return;
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    step(framesPerStep);
    const TouchPhase phase = i + 1 == points.size() ? TouchPhase::Ended : TouchPhase::Moved;
    touch(phase, id, points[i].x, points[i].y);
  }
}

bool HeadlessApp::key(const std::string& name, KeyPhase phase) {
  return engine_->key(name, phase);
}

void HeadlessApp::gravity(double x, double y, double z) {
  engine_->gravity(x, y, z);
}

void HeadlessApp::system(SystemEvent ev) {
  engine_->system(ev);
  // The engine gets the Exit event before it is told to quit.
  if (ev == SystemEvent::Exit) engine_->quit();
}

bool HeadlessApp::screenshot(const std::string& path) {
  return saveScreenshotPNG(*engine_, path);
}

}  // namespace eng
