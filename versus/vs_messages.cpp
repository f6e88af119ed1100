/*
 * Translates between the JSON arrays the link carries and typed messages; element 0 of an array is
 * the tag and the fields follow by position. decode checks the tag, finds the field layout in one
 * table and lets a Reader check each field, giving either a message or the reason it was refused.
 * encode walks the other way and must write fields in the order the read functions expect. The
 * same table answers for names and directions, and nothing but constant tables outlives a call.
 */
#include "versus/vs_messages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "versus/link_wire.h"

namespace vs_messages {

using nlohmann::json;

namespace {

// The form of a message's fields after its tag.
enum class Shape { Bare, Seeded, State, Answer, Strike, Slot, GameOver, TeleportFlash, Bhole };

// Ties a tag's public facts to the layout of its fields, so that readMessage can pick a reader
// without a case for each tag.
struct Row {
  TagInfo info;
  Shape shape;
};

constexpr Direction H2G = Direction::HostToGuest, G2H = Direction::GuestToHost,
                    BOTH = Direction::Both;
constexpr Channel PLAIN = Channel::Plain, PRIORITY = Channel::Priority;

// The order matters: row() finds a tag by its position, so the rows must follow the values of Tag
// from FIRST_TAG on without a gap. A row left out still compiles; it shifts those after it and
// leaves an empty one at the end.
const std::array<Row, LAST_TAG>& rows() {
  static const std::array<Row, LAST_TAG> table = {{
      {{Tag::START_S2C, "START_S2C", H2G, PLAIN}, Shape::Seeded},
      {{Tag::START_C2S, "START_C2S", G2H, PLAIN}, Shape::Bare},
      {{Tag::FULLSTATE, "FULLSTATE", H2G, PLAIN}, Shape::State},
      {{Tag::CURRSTATE, "CURRSTATE", G2H, PLAIN}, Shape::State},
      {{Tag::RESTART_S2C, "RESTART_S2C", H2G, PLAIN}, Shape::Seeded},
      {{Tag::RESTART_C2S, "RESTART_C2S", G2H, PLAIN}, Shape::Bare},
      {{Tag::PAUSE, "PAUSE", BOTH, PLAIN}, Shape::Bare},
      {{Tag::UNPAUSE_S2C, "UNPAUSE_S2C", H2G, PLAIN}, Shape::Seeded},
      {{Tag::UNPAUSE_C2S, "UNPAUSE_C2S", G2H, PLAIN}, Shape::Bare},
      {{Tag::QUIT, "QUIT", BOTH, PLAIN}, Shape::Bare},
      {{Tag::BHOLE_CREATE, "BHOLE_CREATE", Direction::None, Channel::None}, Shape::Bare},
      {{Tag::BHOLE_DESTROY, "BHOLE_DESTROY", BOTH, PRIORITY}, Shape::Bare},
      {{Tag::BHOLE_SEND_ENEMY, "BHOLE_SEND_ENEMY", BOTH, PRIORITY}, Shape::Bhole},
      {{Tag::TFLASH_PING, "TFLASH_PING", BOTH, PRIORITY}, Shape::Bare},
      {{Tag::TFLASH_PONG, "TFLASH_PONG", BOTH, PRIORITY}, Shape::Answer},
      {{Tag::TFLASH_SEND, "TFLASH_SEND", BOTH, PRIORITY}, Shape::TeleportFlash},
      {{Tag::BFRENZY_SEND, "BFRENZY_SEND", BOTH, PRIORITY}, Shape::Strike},
      {{Tag::SFOG_SEND, "SFOG_SEND", BOTH, PRIORITY}, Shape::Strike},
      {{Tag::LSIPHON_PING, "LSIPHON_PING", BOTH, PRIORITY}, Shape::Bare},
      {{Tag::LSIPHON_PONG, "LSIPHON_PONG", BOTH, PRIORITY}, Shape::Answer},
      {{Tag::LSIPHON_SEND, "LSIPHON_SEND", BOTH, PRIORITY}, Shape::Bare},
      {{Tag::LSIPHON_KILL, "LSIPHON_KILL", BOTH, PRIORITY}, Shape::Slot},
      {{Tag::LSIPHON_SEND_PHOTON, "LSIPHON_SEND_PHOTON", BOTH, PRIORITY}, Shape::Slot},
      {{Tag::GAMEOVER, "GAMEOVER", BOTH, PRIORITY}, Shape::GameOver},
      {{Tag::GAMEOVER_CONFIRM, "GAMEOVER_CONFIRM", BOTH, PRIORITY}, Shape::Bare},
      {{Tag::SEND_BEGAN_INTUT, "SEND_BEGAN_INTUT", BOTH, PRIORITY}, Shape::Bare},
      {{Tag::SEND_ENDED_INTUT, "SEND_ENDED_INTUT", BOTH, PRIORITY}, Shape::Bare},
  }};
  return table;
}

// The index is not checked, so the tag must lie within FIRST_TAG to LAST_TAG. decode makes sure of
// that before it casts a received number to Tag.
const Row& row(Tag tag) {
  return rows()[static_cast<std::size_t>(static_cast<int>(tag) - FIRST_TAG)];
}

// Held as 64-bit values, so a received number is compared with the limits of int before it is
// narrowed.
constexpr std::int64_t INT_MIN_ = std::numeric_limits<int>::min();
constexpr std::int64_t INT_MAX_ = std::numeric_limits<int>::max();

// The number as JSON should carry it: a whole value as an integer.
json number(double v) {
  return netpair::normalizedNumbers(json(v));
}

// NaN has to be refused here: it compares false with both ends of a range and would pass the check
// in real(). With it and the infinities gone, a range of -INF to INF means every finite number.
std::optional<double> finiteNumber(const json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Reading one message: each check names what went wrong, once.
class Reader {
 public:
  // Only a reference to the message is kept, so the message must outlive the reader.
  Reader(const json& m, Tag tag) : m_(m), name_(tagName(tag)) {}

  // The size counts the tag as well, hence fields + 1. A START_S2C that holds only its tag has
  // size 1 where 2 is wanted, and the reason reads "START_S2C: takes 1 field, not 0".
  bool arity(std::size_t fields) {
    if (m_.size() == fields + 1) return true;
    return fail(std::string("takes ") + std::to_string(fields) +
                (fields == 1 ? " field" : " fields") + ", not " + std::to_string(m_.size() - 1));
  }
  // For layouts whose full length depends on their first fields: it makes those fields readable
  // before the rest is measured.
  bool atLeast(std::size_t fields, const char* what) {
    if (m_.size() >= fields + 1) return true;
    return fail(std::string("needs ") + what);
  }
  bool arityBetween(std::size_t least, std::size_t most) {
    if (m_.size() >= least + 1 && m_.size() <= most + 1) return true;
    return fail("takes " + std::to_string(least) + " to " + std::to_string(most) + " fields, not " +
                std::to_string(m_.size() - 1));
  }

  // A whole number within [lo, hi] at index i.
  std::optional<std::int64_t> whole(std::size_t i, const char* field, std::int64_t lo,
                                    std::int64_t hi) {
    // Indexing a const JSON array does not check the index, so an arity check has to come before
    // this and the other field readers.
    const auto n = wholeNumber(m_[i]);
    if (!n) return failed(std::string(field) + " is not a whole number");
    if (*n < lo || *n > hi)
      return failed(std::string(field) + " " + std::to_string(*n) + " is not " +
                    std::to_string(lo) + "-" + std::to_string(hi));
    return n;
  }
  std::optional<int> smallWhole(std::size_t i, const char* field, std::int64_t lo,
                                std::int64_t hi) {
    // The cast keeps the value only if lo and hi themselves fit an int; whole() has already
    // refused anything outside them.
    const auto n = whole(i, field, lo, hi);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
  }
  // A whole number held within [-limit, limit].
  std::optional<int> clampedWhole(std::size_t i, const char* field, int limit) {
    const auto n = wholeNumber(m_[i]);
    if (!n) return failed(std::string(field) + " is not a whole number");
    // Clamped in 64 bits and only then narrowed, so a value beyond int ends at the limit and does
    // not wrap round. Too large a number is thus no reason to refuse the message, unlike in
    // whole().
    return static_cast<int>(std::clamp<std::int64_t>(*n, -limit, limit));
  }
  std::optional<double> real(std::size_t i, const char* field, double lo, double hi) {
    const auto d = finiteNumber(m_[i]);
    if (!d) return failed(std::string(field) + " is not a number");
    if (*d < lo || *d > hi) return failed(std::string(field) + " is out of range");
    return d;
  }
  std::optional<bool> boolean(std::size_t i, const char* field) {
    // The numbers 0 and 1 are refused too; only a JSON true or false counts.
    if (!m_[i].is_boolean()) return failed(std::string(field) + " is not true or false");
    return m_[i].get<bool>();
  }

  // The reason names the record (0-based index) a field belongs to.
  void inRecord(std::size_t index) { record_ = index + 1; }

  const json& m() const { return m_; }
  std::string reason() const { return reason_; }

 private:
  // The first failure is kept and later ones are dropped, so a function may read several fields
  // and test them together afterwards. It returns false for the arity checks to pass on. In the
  // second record of a TFLASH_SEND the reason starts "TFLASH_SEND: record 2: ".
  bool fail(const std::string& why) {
    if (!reason_.empty()) return false;
    reason_ = std::string(name_) + ": ";
    if (record_) reason_ += "record " + std::to_string(record_) + ": ";
    reason_ += why;
    return false;
  }
  // nullopt converts to whichever optional the calling reader returns, so one helper serves all
  // field types.
  std::nullopt_t failed(const std::string& why) {
    fail(why);
    return std::nullopt;
  }
  const json& m_;
  const char* name_;
  std::size_t record_ = 0;  // 1-based; 0 outside the records
  std::string reason_;
};

constexpr double INF = std::numeric_limits<double>::infinity();

std::optional<Message> readState(Reader& r, Tag tag) {
  if (!r.arity(4)) return std::nullopt;
  const auto points = r.real(1, "points", -INF, INF);
  const auto radius = r.real(2, "radius", 0, INF);
  // -1 is let through because it marks a sender that has not died yet.
  const auto death = r.real(3, "deathTime", -1, INF);
  const auto meter = r.real(4, "meter_level", 0, 1000);
  if (!points || !radius || !death || !meter) return std::nullopt;
  return State{tag, *points, *radius, *death, *meter};
}

// `at` is the index of the record's kind, with its fields from at + 1 on. The caller must have
// checked that recordLength(kind) elements are there: the last index read is at + 4 for a Darkmite
// and at + 6 for the others.
std::optional<EnemyRecord> readRecord(Reader& r, std::size_t at, int kind) {
  const auto lvl = r.smallWhole(at + 1, "level", MIN_LEVEL, MAX_LEVEL);
  if (!lvl) return std::nullopt;
  if (kind == KIND_DARKMITE) {
    const auto xr = r.clampedWhole(at + 2, "xr", RATIO_LIMIT);
    const auto yr = r.clampedWhole(at + 3, "yr", RATIO_LIMIT);
    const auto speed = r.smallWhole(at + 4, "speed", 0, INT_MAX_);
    if (!xr || !yr || !speed) return std::nullopt;
    return DarkmiteRecord{*lvl, *xr, *yr, *speed};
  }
  if (kind == KIND_SPECTER) {
    const auto x = r.real(at + 2, "x", -INF, INF);
    const auto y = r.real(at + 3, "y", -INF, INF);
    const auto vx = r.smallWhole(at + 4, "vx", INT_MIN_, INT_MAX_);
    const auto vy = r.smallWhole(at + 5, "vy", INT_MIN_, INT_MAX_);
    const auto lives = r.smallWhole(at + 6, "lives", 1, INT_MAX_);
    if (!x || !y || !vx || !vy || !lives) return std::nullopt;
    // A position far outside is pulled to SPECTER_LIMIT and the record kept, while a bad level,
    // speed or number of lives refuses it.
    return SpecterRecord{*lvl,
                         std::clamp(*x, -SPECTER_LIMIT, SPECTER_LIMIT),
                         std::clamp(*y, -SPECTER_LIMIT, SPECTER_LIMIT),
                         *vx,
                         *vy,
                         *lives};
  }
  // Whatever is neither of the two kinds above is read as a Tendril; the caller lets no kind past
  // KIND_TENDRIL through.
  const auto cur = r.smallWhole(at + 2, "curtime", 0, INT_MAX_);
  const auto max = r.smallWhole(at + 3, "maxtime", 0, INT_MAX_);
  const auto sxr = r.clampedWhole(at + 4, "sxr", RATIO_LIMIT);
  const auto syr = r.clampedWhole(at + 5, "syr", RATIO_LIMIT);
  const auto lives = r.smallWhole(at + 6, "lives", 1, INT_MAX_);
  if (!cur || !max || !sxr || !syr || !lives) return std::nullopt;
  return TendrilRecord{*lvl, *cur, *max, *sxr, *syr, *lives};
}

std::optional<Message> readTeleportFlash(Reader& r) {
  const json& m = r.m();
  if (!r.atLeast(2, "senderClock and count")) return std::nullopt;
  const auto clock = r.real(1, "senderClock", -INF, INF);
  const auto count = r.whole(2, "count", 0, std::numeric_limits<std::int64_t>::max());
  if (!clock || !count) return std::nullopt;
  // The count is kept as declared, even when fewer records follow or the cap cuts them off;
  // records.size() tells how many were read.
  TeleportFlash tf{*clock, *count, {}};
  // The cap also bounds the reserve below, so a huge declared count cannot ask for a huge
  // allocation.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::int64_t>(*count, MAX_SENT_ENEMIES));
  tf.records.reserve(wanted);
  // The first record follows the tag, the clock and the count.
  std::size_t at = 3;
  // The list ends at the declared count, at the cap, or where the message
  // runs out, also in the middle of a record.
  while (tf.records.size() < wanted && at < m.size()) {
    r.inRecord(tf.records.size());
    // A wrong kind or field refuses the whole message, the records already read included; only
    // running out of elements ends the list quietly.
    const auto kind = r.smallWhole(at, "kind", KIND_DARKMITE, KIND_TENDRIL);
    if (!kind) return std::nullopt;
    const std::size_t len = recordLength(*kind);
    // With 12 elements and a count of 2, a Darkmite fills 3 to 7 and a Specter at 8 would need 8 +
    // 7 = 15, so the list ends with one record.
    if (at + len > m.size()) break;
    auto record = readRecord(r, at, *kind);
    if (!record) return std::nullopt;
    tf.records.push_back(std::move(*record));
    at += len;
  }
  return tf;
}

std::optional<Message> readBhole(Reader& r) {
  const json& m = r.m();
  if (!r.atLeast(2, "a kind and a level")) return std::nullopt;
  // The kind is read before the length is checked, because it decides the length. Kind 1 has 7
  // fields, which leaves five values at indices 3 to 7; the others have 5, which leaves three.
  const auto kind = r.smallWhole(1, "kind", 0, 2);
  if (!kind) return std::nullopt;
  // After the kind: lvl then three values, or five for a Specter.
  if (!r.arity(*kind == 1 ? 7 : 5)) return std::nullopt;
  const auto lvl = r.smallWhole(2, "level", MIN_LEVEL, MAX_LEVEL);
  if (!lvl) return std::nullopt;
  BholeEnemy b{*kind, *lvl, {}};
  for (std::size_t i = 3; i < m.size(); ++i) {
    const auto v = r.real(i, "value", -INF, INF);
    if (!v) return std::nullopt;
    b.values.push_back(*v);
  }
  return b;
}

// Picks the checks by the tag's shape. On an empty result the reader holds the reason, which
// decode passes on.
std::optional<Message> readMessage(Reader& r, Tag tag) {
  switch (row(tag).shape) {
    case Shape::Bare:
      if (!r.arity(0)) return std::nullopt;
      return Bare{tag};
    case Shape::Seeded: {
      if (!r.arity(1)) return std::nullopt;
      const auto seed = r.whole(1, "seed", std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max());
      if (!seed) return std::nullopt;
      return Seeded{tag, *seed};
    }
    case Shape::State:
      return readState(r, tag);
    case Shape::Answer: {
      if (!r.arity(1)) return std::nullopt;
      const auto accepted = r.boolean(1, "accepted");
      if (!accepted) return std::nullopt;
      return Answer{tag, *accepted};
    }
    case Shape::Strike: {
      if (!r.arityBetween(0, 1)) return std::nullopt;
      // Leaving the field out means false, which is also how encode writes a strike that is not
      // reflected.
      if (r.m().size() == 1) return Strike{tag, false};
      const auto reflected = r.boolean(1, "reflected");
      if (!reflected) return std::nullopt;
      return Strike{tag, *reflected};
    }
    case Shape::Slot: {
      if (!r.arity(1)) return std::nullopt;
      const auto slot = r.smallWhole(1, "slot", FIRST_SLOT, LAST_SLOT);
      if (!slot) return std::nullopt;
      return SlotMessage{tag, *slot};
    }
    case Shape::GameOver: {
      if (!r.arity(1)) return std::nullopt;
      // Starts at 0, unlike the deathTime of a state: a game that is over has a real time, so the
      // -1 mark is refused.
      const auto t = r.real(1, "currentTime", 0, INF);
      if (!t) return std::nullopt;
      return GameOver{*t};
    }
    case Shape::TeleportFlash:
      return readTeleportFlash(r);
    case Shape::Bhole:
      return readBhole(r);
  }
  return std::nullopt;
}

// Writes the kind and then the fields in the order readRecord reads them; a change to one needs
// the same change in the other. The last branch takes the Tendril, the one type left.
void encodeRecord(json& out, const EnemyRecord& record) {
  std::visit(
      [&out](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, DarkmiteRecord>) {
          for (int v : {KIND_DARKMITE, e.lvl, e.xr, e.yr, e.speed}) out.push_back(v);
        } else if constexpr (std::is_same_v<T, SpecterRecord>) {
          out.push_back(KIND_SPECTER);
          out.push_back(e.lvl);
          out.push_back(number(e.x));
          out.push_back(number(e.y));
          for (int v : {e.vx, e.vy, e.lives}) out.push_back(v);
        } else {
          for (int v : {KIND_TENDRIL, e.lvl, e.curtime, e.maxtime, e.sxr, e.syr, e.lives})
            out.push_back(v);
        }
      },
      record);
}

}  // namespace

// Copied out of rows() once, on the first call, so callers get the public facts without the
// private Shape.
const std::array<TagInfo, LAST_TAG>& tagTable() {
  static const std::array<TagInfo, LAST_TAG> table = [] {
    std::array<TagInfo, LAST_TAG> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = rows()[i].info;
    return t;
  }();
  return table;
}

const TagInfo& info(Tag tag) {
  return row(tag).info;
}

const char* tagName(Tag tag) {
  return row(tag).info.name;
}

std::optional<Tag> tagNamed(std::string_view name) {
  for (const Row& r : rows())
    if (name == r.info.name) return r.info.tag;
  return std::nullopt;
}

// Leans on the numeric order of the tags: from TFLASH_PING on both sides handle everything. Below
// it only PAUSE and QUIT are shared, and the rest go by direction, so START_S2C is for the guest
// alone. The BHOLE tags there run neither one way nor the other, so they decode but neither side
// handles them.
bool handledBy(Side side, Tag tag) {
  const int t = static_cast<int>(tag);
  if (t >= static_cast<int>(Tag::TFLASH_PING)) return true;
  if (tag == Tag::PAUSE || tag == Tag::QUIT) return true;
  const Direction d = info(tag).direction;
  return side == Side::Guest ? d == Direction::HostToGuest : d == Direction::GuestToHost;
}

// Counts the kind itself: a Darkmite is the kind and four fields, the other two the kind and six.
std::size_t recordLength(int kind) {
  return kind == KIND_DARKMITE ? 5 : 7;
}

// Three of the types belong to a single tag each and carry none, so theirs is given here; the
// others can stand for several tags and hold their own.
Tag tagOf(const Message& message) {
  return std::visit(
      [](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, GameOver>)
          return Tag::GAMEOVER;
        else if constexpr (std::is_same_v<T, TeleportFlash>)
          return Tag::TFLASH_SEND;
        else if constexpr (std::is_same_v<T, BholeEnemy>)
          return Tag::BHOLE_SEND_ENEMY;
        else
          return m.tag;
      },
      message);
}

// Checks no ranges: values go out as they are, and the limits are applied by decode on the
// receiving side.
json encode(const Message& message) {
  json out = json::array();
  // Room for the tag, clock and count plus the longest form of each record: 4 records reserve 3 +
  // 4 * 7 = 31 elements.
  if (const auto* tf = std::get_if<TeleportFlash>(&message))
    out.get_ref<json::array_t&>().reserve(3 + tf->records.size() * recordLength(KIND_TENDRIL));
  out.push_back(static_cast<int>(tagOf(message)));
  std::visit(
      [&out](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Seeded>) {
          out.push_back(m.seed);
        } else if constexpr (std::is_same_v<T, State>) {
          for (double v : {m.points, m.radius, m.deathTime, m.meter_level})
            out.push_back(number(v));
        } else if constexpr (std::is_same_v<T, Answer>) {
          out.push_back(m.accepted);
        } else if constexpr (std::is_same_v<T, Strike>) {
          if (m.reflected) out.push_back(true);
        } else if constexpr (std::is_same_v<T, SlotMessage>) {
          out.push_back(m.slot);
        } else if constexpr (std::is_same_v<T, GameOver>) {
          out.push_back(number(m.currentTime));
        } else if constexpr (std::is_same_v<T, TeleportFlash>) {
          out.push_back(number(m.senderClock));
          // Writes the number of records that really follow, not the message's own count, so a
          // reader never expects more than was sent.
          out.push_back(m.records.size());
          for (const EnemyRecord& e : m.records) encodeRecord(out, e);
        } else if constexpr (std::is_same_v<T, BholeEnemy>) {
          out.push_back(m.kind);
          out.push_back(m.lvl);
          for (double v : m.values) out.push_back(number(v));
        }
      },
      message);
  return out;
}

// Also accepts a whole value that arrived as a float: 5.0 gives 5, while 5.5 gives nothing.
std::optional<std::int64_t> wholeNumber(const json& v) {
  if (auto n = netpair::wholeNumber(v)) return n;
  if (!v.is_number_float()) return std::nullopt;
  const double d = v.get<double>();
  // 2^63 is the first double past int64's range.
  constexpr double kLimit = 9223372036854775808.0;
  // The range is tested before the cast, since casting a double that int64 cannot hold is
  // undefined. -2^63 itself fits and passes; 2^63 does not.
  if (!std::isfinite(d) || d != std::floor(d) || d < -kLimit || d >= kLimit) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

Decoded decode(const json& message) {
  Decoded out;
  std::optional<std::int64_t> tag;
  if (message.is_array() && !message.empty()) tag = wholeNumber(message[0]);
  // Anything without a known tag gets this one fixed reason, which lets the caller tell foreign
  // traffic from a game message with bad fields. The test also guards the cast to Tag and the
  // table lookup behind it.
  if (!tag || *tag < FIRST_TAG || *tag > LAST_TAG) {
    out.reason = NOT_A_GAME_MESSAGE;
    return out;
  }
  Reader reader(message, static_cast<Tag>(*tag));
  out.message = readMessage(reader, static_cast<Tag>(*tag));
  if (!out.message) out.reason = reader.reason();
  return out;
}

}  // namespace vs_messages
