// The game messages two versus screens exchange over the link: the tag
// table and a codec for every tag.
//
// A game message is a JSON array led by its tag, a whole number from 1 to 27,
// its fields following in order. The builders here write each message in
// exactly the form the peer expects (whole numbers as JSON integers). The
// decoder takes whatever the link handed over, from a peer that may be of
// another build or hostile, and turns it into a typed record only when the
// tag's arity and the type and range of every field are right; anything else
// is refused with a short reason the caller logs once and otherwise ignores.
// So no field of a received message reaches the game unchecked: a seed that
// is not a whole number never reaches the random source, a Teleport Flash
// never makes more than MAX_SENT_ENEMIES creatures, and a siphon slot is
// always 1 to 4.
//
// Numbers that are whole but arrive written as floats (3.0) count as whole.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vs_messages {

enum class LAN_MESSAGE_TAG : int {
  START_S2C = 1,
  START_C2S = 2,
  FULLSTATE = 3,
  CURRSTATE = 4,
  RESTART_S2C = 5,
  RESTART_C2S = 6,
  PAUSE = 7,
  UNPAUSE_S2C = 8,
  UNPAUSE_C2S = 9,
  QUIT = 10,
  BHOLE_CREATE = 11,
  BHOLE_DESTROY = 12,
  BHOLE_SEND_ENEMY = 13,
  TFLASH_PING = 14,
  TFLASH_PONG = 15,
  TFLASH_SEND = 16,
  BFRENZY_SEND = 17,
  SFOG_SEND = 18,
  LSIPHON_PING = 19,
  LSIPHON_PONG = 20,
  LSIPHON_SEND = 21,
  LSIPHON_KILL = 22,
  LSIPHON_SEND_PHOTON = 23,
  GAMEOVER = 24,
  GAMEOVER_CONFIRM = 25,
  SEND_BEGAN_INTUT = 26,
  SEND_ENDED_INTUT = 27,
};
using Tag = LAN_MESSAGE_TAG;

inline constexpr int FIRST_TAG = 1, LAST_TAG = 27;

// Who sends a message, and how it travels: plain messages go once and may be
// lost; priority ones are resent until acknowledged, so they may arrive twice
// and out of order.
enum class Direction { HostToGuest, GuestToHost, Both, None };
enum class Channel { Plain, Priority, None };
enum class Side { Host, Guest };

struct TagInfo {
  Tag tag;
  const char* name;
  Direction direction;
  Channel channel;
};
// The table, indexed by tag - 1.
const std::array<TagInfo, LAST_TAG>& tagTable();
const TagInfo& info(Tag tag);
const char* tagName(Tag tag);
// The tag of a name of the table ("PAUSE"), none for any other text.
std::optional<Tag> tagNamed(std::string_view name);
// Whether a screen on that side acts on the tag; it ignores every other one.
bool handledBy(Side side, Tag tag);

// ---------------------------------------------------------------------------
// Typed records

// Tags without fields: START_C2S, RESTART_C2S, PAUSE, UNPAUSE_C2S, QUIT,
// BHOLE_CREATE, BHOLE_DESTROY, TFLASH_PING, LSIPHON_PING, LSIPHON_SEND,
// GAMEOVER_CONFIRM, SEND_BEGAN_INTUT, SEND_ENDED_INTUT.
struct Bare {
  Tag tag = Tag::PAUSE;
  bool operator==(const Bare&) const = default;
};
// START_S2C, RESTART_S2C and UNPAUSE_S2C: the host's seed, whole seconds of
// its calendar clock.
struct Seeded {
  Tag tag = Tag::START_S2C;
  std::int64_t seed = 0;
  bool operator==(const Seeded&) const = default;
};
// FULLSTATE (host) and CURRSTATE (guest), every 300 ms. radius is 0 once the
// sender's game is over, deathTime -1 while it runs.
struct State {
  Tag tag = Tag::CURRSTATE;
  double points = 0;
  double radius = 0;       // >= 0
  double deathTime = -1;   // >= -1, ms of game time
  double meter_level = 0;  // 0..1000
  bool operator==(const State&) const = default;
};
// TFLASH_PONG and LSIPHON_PONG: false when the attacked side's Backfire
// turned the attack back.
struct Answer {
  Tag tag = Tag::TFLASH_PONG;
  bool accepted = true;
  bool operator==(const Answer&) const = default;
};
// BFRENZY_SEND and SFOG_SEND, bare or marked as turned back by Backfire.
struct Strike {
  Tag tag = Tag::SFOG_SEND;
  bool reflected = false;
  bool operator==(const Strike&) const = default;
};
// LSIPHON_KILL and LSIPHON_SEND_PHOTON: the siphon's place, 1 top-left,
// 2 top-right, 3 bottom-left, 4 bottom-right.
inline constexpr int FIRST_SLOT = 1, LAST_SLOT = 4;
struct SlotMessage {
  Tag tag = Tag::LSIPHON_KILL;
  int slot = FIRST_SLOT;
  bool operator==(const SlotMessage&) const = default;
};
// GAMEOVER: the sender's game time (ms) when its game ended.
struct GameOver {
  double currentTime = 0;  // >= 0
  bool operator==(const GameOver&) const = default;
};

// The enemy records of TFLASH_SEND, each led by its kind on the wire. The
// positions xr, yr and sxr, syr are ratio codes (magicres::ratio_encode_x /
// _y): thousandths of the visible half extent from the canvas centre; a
// Specter's x, y are plain canvas units. The rounded-down fields are whole.
inline constexpr int KIND_DARKMITE = 1, KIND_SPECTER = 2, KIND_TENDRIL = 3;
inline constexpr int MIN_LEVEL = 0, MAX_LEVEL = 4;
// A received ratio code is held to this on both sides of the centre: the
// visible edge.
inline constexpr int RATIO_LIMIT = 1000;
// The most creatures one Teleport Flash may make; later records are dropped.
inline constexpr std::size_t MAX_SENT_ENEMIES = 300;

struct DarkmiteRecord {  // 1, lvl, xr, yr, speed
  int lvl = 0;
  int xr = 0, yr = 0;
  int speed = 0;  // >= 0
  bool operator==(const DarkmiteRecord&) const = default;
};
struct SpecterRecord {  // 2, lvl, x, y, vx, vy, lives
  int lvl = 0;
  double x = 0, y = 0;
  int vx = 0, vy = 0;
  int lives = 1;  // >= 1
  bool operator==(const SpecterRecord&) const = default;
};
struct TendrilRecord {  // 3, lvl, curtime, maxtime, sxr, syr, lives
  int lvl = 0;
  int curtime = 0, maxtime = 0;  // ms, >= 0
  int sxr = 0, syr = 0;
  int lives = 1;  // >= 1
  bool operator==(const TendrilRecord&) const = default;
};
using EnemyRecord = std::variant<DarkmiteRecord, SpecterRecord, TendrilRecord>;
// Elements of a record on the wire, its kind included.
std::size_t recordLength(int kind);

// TFLASH_SEND: [16, senderClock, count, records...]. A received one is
// refused whole when count is not a whole number from 0 up, or when a record
// it reads has a kind other than 1-3, a level outside 0-4, lives below 1, a
// negative speed or growth time, or a field of the wrong type. Otherwise
// `records` holds what may be made, in order: the first `count` records, or
// fewer when the message ends before (a record cut short ends the list), and
// never more than MAX_SENT_ENEMIES (later ones are not read). Ratio codes
// arrive held to +-RATIO_LIMIT, a Specter's position to +-SPECTER_LIMIT.
// Elements after the last record read are ignored. A second copy of the
// same priority message decodes alike: telling copies apart is the
// receiver's business (the link's priority slot).
// Far beyond any screen, so the game's arithmetic on a hostile position stays
// within ordinary numbers.
inline constexpr double SPECTER_LIMIT = 10000;
struct TeleportFlash {
  double senderClock = 0;  // the sender's clock; nothing reads it
  std::int64_t declaredCount = 0;
  std::vector<EnemyRecord> records;
  bool operator==(const TeleportFlash&) const = default;
};

// BHOLE_SEND_ENEMY, which no screen sends or handles: a kind led by 0
// (Darkmite: lvl, speed, x, y), 1 (Specter: lvl, time factor, x scale,
// y scale, x, y) or 2 (Tendril: lvl, speed, x, y).
struct BholeEnemy {
  int kind = 0;
  int lvl = 0;
  std::vector<double> values;  // the fields after lvl, in order
  bool operator==(const BholeEnemy&) const = default;
};

using Message = std::variant<Bare, Seeded, State, Answer, Strike, SlotMessage, GameOver,
                             TeleportFlash, BholeEnemy>;
Tag tagOf(const Message& message);

// ---------------------------------------------------------------------------
// Building

// The message as the peer expects it: the record's tag, then its fields in
// the table's order, whole numbers as JSON integers. A record's tag is one of
// those its shape lists above. A strike that is not reflected is its bare
// tag; a Teleport Flash carries the number of its records as its count
// (declaredCount is only read from received ones).
nlohmann::json encode(const Message& message);

// ---------------------------------------------------------------------------
// Decoding

// The reason for anything that is not an array led by a whole-number tag
// 1..27: also the lobby's first record and its scene-name message, late
// copies of which may reach the versus screen.
inline constexpr const char* NOT_A_GAME_MESSAGE = "not a game message";

struct Decoded {
  std::optional<Message> message;
  std::string reason;  // why it was refused; empty when decoded
  explicit operator bool() const { return message.has_value(); }
  // Refused for being no game message at all, not for a bad field.
  bool notGameMessage() const { return !message && reason == NOT_A_GAME_MESSAGE; }
};
Decoded decode(const nlohmann::json& message);

// A whole number, written as an integer or as a float with no fraction,
// within the range of int64; none for anything else.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& v);

}  // namespace vs_messages
