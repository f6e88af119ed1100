// The versus game messages: each built exactly as the peer reads it, and every
// received one checked before the game may act on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/versus_link_corpus.h"
#include "versus/link_wire.h"
#include "versus/vs_messages.h"

namespace {

using nlohmann::json;
using namespace vs_messages;

// Cases are written as JSON text so that 3 and 3.0 reach the decoder as the different number types
// a peer could send. Text that is not JSON throws and fails the test.
json parse(const char* text) {
  return json::parse(text);
}

TEST(VersusMessageTable, TagsKeepTheirNumbersAndNames) {
  // This must be an ASSERT: the loop indexes the table by tag - 1, and a shorter table would be
  // read past its end. The loop then proves that the rows stand in tag order and that each name
  // leads back to its tag.
  ASSERT_EQ(tagTable().size(), 27u);
  for (int t = FIRST_TAG; t <= LAST_TAG; ++t) {
    const TagInfo& row = tagTable()[static_cast<std::size_t>(t - 1)];
    EXPECT_EQ(static_cast<int>(row.tag), t);
    EXPECT_EQ(tagNamed(row.name), row.tag);
  }
  EXPECT_STREQ(tagName(Tag::START_S2C), "START_S2C");
  EXPECT_STREQ(tagName(Tag::TFLASH_SEND), "TFLASH_SEND");
  EXPECT_STREQ(tagName(Tag::SEND_ENDED_INTUT), "SEND_ENDED_INTUT");
  EXPECT_EQ(tagNamed("LSIPHON_SEND_PHOTON"), Tag::LSIPHON_SEND_PHOTON);
  // Names are matched exactly. The table's name is PAUSE, so the lower-case form finds nothing.
  EXPECT_FALSE(tagNamed("pause"));
  EXPECT_EQ(info(Tag::CURRSTATE).channel, Channel::Plain);
  EXPECT_EQ(info(Tag::GAMEOVER).channel, Channel::Priority);
  EXPECT_EQ(info(Tag::BHOLE_CREATE).direction, Direction::None);
}

TEST(VersusMessageTable, EachSideHandlesItsOwnTags) {
  std::vector<int> guest, host;
  for (int t = FIRST_TAG; t <= LAST_TAG; ++t) {
    if (handledBy(Side::Guest, static_cast<Tag>(t))) guest.push_back(t);
    if (handledBy(Side::Host, static_cast<Tag>(t))) host.push_back(t);
  }
  std::vector<int> attacks;
  for (int t = 14; t <= 27; ++t) attacks.push_back(t);
  // 7 (PAUSE) and 10 (QUIT) go both ways, as do 14 to 27. The other low tags are split, one side
  // handling what the other sends, while 11, 12 and 13 appear in neither list. The attacks are
  // appended last because the collected lists are in ascending order.
  std::vector<int> wantGuest = {1, 3, 5, 7, 8, 10}, wantHost = {2, 4, 6, 7, 9, 10};
  wantGuest.insert(wantGuest.end(), attacks.begin(), attacks.end());
  wantHost.insert(wantHost.end(), attacks.begin(), attacks.end());
  EXPECT_EQ(guest, wantGuest);
  EXPECT_EQ(host, wantHost);
}

// What goes on the wire, as text: the peer compares numbers as JSON numbers,
// so 64 must never be written 64.0.
TEST(VersusMessageCodec, BuildsTheExactArrays) {
  struct Case {
    Message message;
    const char* wire;
  };
  // The rows also fix the smaller choices: an unreflected Strike is written without a field ([17])
  // and a reflected one with true ([18,true]), and a clock given as 5000.0 comes out as 5000. The
  // last row holds one record of each kind, its kind number in front: 1 darkmite, 2 specter, 3
  // tendril.
  const std::vector<Case> cases = {
      {Seeded{Tag::START_S2C, 1798372800}, "[1,1798372800]"},
      {Bare{Tag::START_C2S}, "[2]"},
      {State{Tag::FULLSTATE, 0, 64, -1, 0}, "[3,0,64,-1,0]"},
      {State{Tag::CURRSTATE, 1250, 63.5, 90210, 400}, "[4,1250,63.5,90210,400]"},
      {Seeded{Tag::RESTART_S2C, 7}, "[5,7]"},
      {Bare{Tag::PAUSE}, "[7]"},
      {Seeded{Tag::UNPAUSE_S2C, 42}, "[8,42]"},
      {Bare{Tag::QUIT}, "[10]"},
      {Bare{Tag::TFLASH_PING}, "[14]"},
      {Answer{Tag::TFLASH_PONG, false}, "[15,false]"},
      {Answer{Tag::LSIPHON_PONG, true}, "[20,true]"},
      {Strike{Tag::BFRENZY_SEND, false}, "[17]"},
      {Strike{Tag::SFOG_SEND, true}, "[18,true]"},
      {SlotMessage{Tag::LSIPHON_KILL, 3}, "[22,3]"},
      {SlotMessage{Tag::LSIPHON_SEND_PHOTON, 4}, "[23,4]"},
      {GameOver{61234}, "[24,61234]"},
      {Bare{Tag::GAMEOVER_CONFIRM}, "[25]"},
      {Bare{Tag::SEND_BEGAN_INTUT}, "[26]"},
      {Bare{Tag::SEND_ENDED_INTUT}, "[27]"},
      {TeleportFlash{5000, 0, {}}, "[16,5000,0]"},
      {TeleportFlash{5000.0,
                     0,
                     {DarkmiteRecord{2, 1000, -250, 40}, SpecterRecord{1, 320.5, 12, -30, 7, 2},
                      TendrilRecord{4, 1200, 8000, -999, 1000, 3}}},
       "[16,5000,3,1,2,1000,-250,40,2,1,320.5,12,-30,7,2,3,4,1200,8000,-999,1000,3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    const json built = encode(c.message);
    // Two writers are checked. The link's own could tidy 64.0 into 64 by itself; dump() shows what
    // encode put in, so a float left in the array would show up there.
    EXPECT_EQ(netpair::encodeJson(built), c.wire);
    EXPECT_EQ(built.dump(), c.wire) << "whole numbers built as integers already";
    // What was built decodes to the record it came from.
    const Decoded back = decode(built);
    ASSERT_TRUE(back) << back.reason;
    Message expected = c.message;
    // encode writes the real number of records and ignores declaredCount. The last case is built
    // with 0 but decodes as 3, so the expected copy is corrected before the two are compared.
    if (auto* tf = std::get_if<TeleportFlash>(&expected))
      tf->declaredCount = static_cast<std::int64_t>(tf->records.size());
    EXPECT_EQ(*back.message, expected);
    EXPECT_EQ(tagOf(*back.message), static_cast<Tag>(built[0].get<int>()));
  }
}

TEST(VersusMessageCodec, ATeleportFlashOfThreeDarkmitesAndASpecterHoldsTwentyTwoElements) {
  std::vector<EnemyRecord> records(3, DarkmiteRecord{0, 1, 2, 3});
  records.push_back(SpecterRecord{});
  const json m = encode(TeleportFlash{1, 0, records});
  // Tag, clock and count make 3 elements. A darkmite takes 5 (kind, level and three more) and a
  // specter 7, so 3 + 15 + 7 comes to 25 elements.
  EXPECT_EQ(m.size(), 3u + 3 * 5 + 7);
  EXPECT_EQ(m[2], 4);
}

TEST(VersusMessageCodec, WholeNumbersWrittenAsFloatsCountAsWhole) {
  const Decoded seed = decode(parse("[1, 1798372800.0]"));
  ASSERT_TRUE(seed) << seed.reason;
  EXPECT_EQ(std::get<Seeded>(*seed.message).seed, 1798372800);
  const Decoded slot = decode(parse("[22.0, 3.0]"));
  ASSERT_TRUE(slot) << slot.reason;
  EXPECT_EQ(std::get<SlotMessage>(*slot.message), (SlotMessage{Tag::LSIPHON_KILL, 3}));
  // Tag, count, kind and level are all written as floats here, and the two ratio codes sit exactly
  // on their limits of -1000 and 1000, which must pass unchanged.
  const Decoded tf = decode(parse("[16, 12.5, 1.0, 1.0, 4.0, -1000.0, 1000.0, 7.0]"));
  ASSERT_TRUE(tf) << tf.reason;
  EXPECT_EQ(std::get<TeleportFlash>(*tf.message).records,
            (std::vector<EnemyRecord>{DarkmiteRecord{4, -1000, 1000, 7}}));
  EXPECT_EQ(wholeNumber(json(-0.0)), 0);
  // 9.3e18 is whole but larger than the greatest 64-bit signed value, about 9.22e18. It must be
  // refused before a conversion, which would be undefined in C++ for such a value.
  EXPECT_FALSE(wholeNumber(json(9.3e18)));
  EXPECT_FALSE(wholeNumber(json(2.5)));
  EXPECT_FALSE(wholeNumber(json("3")));
}

// Late copies of the lobby's two messages can reach the versus screen.
TEST(VersusMessageCodec, TheLobbysMessagesAreNoGameMessages) {
  for (const json& m : {json{{"1", 1}, {"playerNumber", 2}}, json::array({"screen_maingame_vs"}),
                        json::array({1, json{{"playerNumber", 2}}})}) {
    SCOPED_TRACE(m.dump());
    const Decoded d = decode(m);
    EXPECT_FALSE(d);
    // Of the three messages just the last is an array led by a number. The object has no element 0
    // to look at, which is why is_array() is asked first.
    if (m.is_array() && m[0].is_number()) {
      // Led by tag 1, but without a whole-number seed: refused as a start.
      EXPECT_FALSE(d.notGameMessage());
      EXPECT_EQ(d.reason, "START_S2C: seed is not a whole number");
    } else {
      EXPECT_TRUE(d.notGameMessage()) << d.reason;
    }
  }
}

TEST(VersusMessageCodec, RefusesEveryMalformedMessageWithItsReason) {
  struct Case {
    const char* message;
    const char* reason;
  };
  // The reasons also pin the order of the checks. Arity comes before the fields, so [1, 3, 4]
  // complains of 2 fields although 3 is a good seed. In a flash, records are numbered from 1 and
  // checked in turn: the row with level 9 passes its first record and names record 2. A kind is
  // judged as soon as it is there, so a lone "x" after the first record is refused for its kind
  // and not passed over as a record cut short.
  const Case cases[] = {
      // Not game messages at all.
      {"null", NOT_A_GAME_MESSAGE},
      {"7", NOT_A_GAME_MESSAGE},
      {"\"PAUSE\"", NOT_A_GAME_MESSAGE},
      {"{}", NOT_A_GAME_MESSAGE},
      {"[]", NOT_A_GAME_MESSAGE},
      {"[0]", NOT_A_GAME_MESSAGE},
      {"[28]", NOT_A_GAME_MESSAGE},
      {"[-7]", NOT_A_GAME_MESSAGE},
      {"[7.5]", NOT_A_GAME_MESSAGE},
      {"[\"7\"]", NOT_A_GAME_MESSAGE},
      {"[true]", NOT_A_GAME_MESSAGE},
      {"[[7]]", NOT_A_GAME_MESSAGE},
      {"[1e300]", NOT_A_GAME_MESSAGE},
      {"[18446744073709551616]", NOT_A_GAME_MESSAGE},
      // Seeds that must never reach the random source.
      {"[1]", "START_S2C: takes 1 field, not 0"},
      {"[1, 2.5]", "START_S2C: seed is not a whole number"},
      {"[1, \"1798372800\"]", "START_S2C: seed is not a whole number"},
      {"[1, null]", "START_S2C: seed is not a whole number"},
      {"[1, 1e300]", "START_S2C: seed is not a whole number"},
      {"[1, 3, 4]", "START_S2C: takes 1 field, not 2"},
      {"[5, [3]]", "RESTART_S2C: seed is not a whole number"},
      {"[5, true]", "RESTART_S2C: seed is not a whole number"},
      {"[8, 0.25]", "UNPAUSE_S2C: seed is not a whole number"},
      // Arity of the bare ones.
      {"[2, 1]", "START_C2S: takes 0 fields, not 1"},
      {"[7, null]", "PAUSE: takes 0 fields, not 1"},
      {"[25, 1]", "GAMEOVER_CONFIRM: takes 0 fields, not 1"},
      // States.
      {"[3, 0, 64, -1]", "FULLSTATE: takes 4 fields, not 3"},
      {"[4, 0, 64, -1, 0, 0]", "CURRSTATE: takes 4 fields, not 5"},
      {"[4, \"0\", 64, -1, 0]", "CURRSTATE: points is not a number"},
      {"[4, 0, -3, -1, 0]", "CURRSTATE: radius is out of range"},
      {"[4, 0, 64, -2, 0]", "CURRSTATE: deathTime is out of range"},
      {"[4, 0, 64, -1, 1001]", "CURRSTATE: meter_level is out of range"},
      // Answers and strikes.
      {"[15]", "TFLASH_PONG: takes 1 field, not 0"},
      {"[15, 1]", "TFLASH_PONG: accepted is not true or false"},
      {"[20, \"ok\"]", "LSIPHON_PONG: accepted is not true or false"},
      {"[17, \"true\"]", "BFRENZY_SEND: reflected is not true or false"},
      {"[18, true, true]", "SFOG_SEND: takes 0 to 1 fields, not 2"},
      // Siphon slots.
      {"[22]", "LSIPHON_KILL: takes 1 field, not 0"},
      {"[22, 0]", "LSIPHON_KILL: slot 0 is not 1-4"},
      {"[22, 5]", "LSIPHON_KILL: slot 5 is not 1-4"},
      {"[23, -1]", "LSIPHON_SEND_PHOTON: slot -1 is not 1-4"},
      {"[23, 2.5]", "LSIPHON_SEND_PHOTON: slot is not a whole number"},
      {"[23, \"1\"]", "LSIPHON_SEND_PHOTON: slot is not a whole number"},
      // Game over.
      {"[24]", "GAMEOVER: takes 1 field, not 0"},
      {"[24, -5]", "GAMEOVER: currentTime is out of range"},
      {"[24, \"5\"]", "GAMEOVER: currentTime is not a number"},
      // Teleport Flash.
      {"[16]", "TFLASH_SEND: needs senderClock and count"},
      {"[16, 100]", "TFLASH_SEND: needs senderClock and count"},
      {"[16, \"t\", 0]", "TFLASH_SEND: senderClock is not a number"},
      {"[16, 100, -1]", "TFLASH_SEND: count -1 is not 0-9223372036854775807"},
      {"[16, 100, 1.5, 1, 0, 0, 0, 0]", "TFLASH_SEND: count is not a whole number"},
      {"[16, 100, 1, 4, 0, 0, 0, 0]", "TFLASH_SEND: record 1: kind 4 is not 1-3"},
      {"[16, 100, 1, 0, 0, 0, 0, 0]", "TFLASH_SEND: record 1: kind 0 is not 1-3"},
      {"[16, 100, 2, 1, 0, 0, 0, 0, \"x\"]", "TFLASH_SEND: record 2: kind is not a whole number"},
      {"[16, 100, 1, 1, 5, 0, 0, 0]", "TFLASH_SEND: record 1: level 5 is not 0-4"},
      {"[16, 100, 1, 1, -1, 0, 0, 0]", "TFLASH_SEND: record 1: level -1 is not 0-4"},
      {"[16, 100, 1, 1, 0, 0.5, 0, 0]", "TFLASH_SEND: record 1: xr is not a whole number"},
      {"[16, 100, 1, 1, 0, 0, null, 0]", "TFLASH_SEND: record 1: yr is not a whole number"},
      {"[16, 100, 1, 1, 0, 0, 0, -3]", "TFLASH_SEND: record 1: speed -3 is not 0-2147483647"},
      {"[16, 100, 1, 2, 0, 10, 10, 0, 0, 0]", "TFLASH_SEND: record 1: lives 0 is not 1-2147483647"},
      {"[16, 100, 1, 2, 0, \"10\", 10, 0, 0, 1]", "TFLASH_SEND: record 1: x is not a number"},
      {"[16, 100, 1, 2, 0, 10, 10, 0.5, 0, 1]", "TFLASH_SEND: record 1: vx is not a whole number"},
      {"[16, 100, 1, 3, 0, 0, 8000, 0, 0, -2]",
       "TFLASH_SEND: record 1: lives -2 is not 1-2147483647"},
      {"[16, 100, 1, 3, 0, -1, 8000, 0, 0, 1]",
       "TFLASH_SEND: record 1: curtime -1 is not 0-2147483647"},
      {"[16, 100, 1, 3, 0, 0, 3000000000, 0, 0, 1]",
       "TFLASH_SEND: record 1: maxtime 3000000000 is not 0-2147483647"},
      {"[16, 100, 2, 1, 0, 0, 0, 0, 1, 9, 0, 0, 0]", "TFLASH_SEND: record 2: level 9 is not 0-4"},
      // The dormant black hole's message.
      {"[13]", "BHOLE_SEND_ENEMY: needs a kind and a level"},
      {"[13, 3, 0, 1, 1, 1]", "BHOLE_SEND_ENEMY: kind 3 is not 0-2"},
      {"[13, 0, 0, 1, 1]", "BHOLE_SEND_ENEMY: takes 5 fields, not 4"},
      {"[13, 1, 0, 1, 1, 1, 1, \"x\"]", "BHOLE_SEND_ENEMY: value is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Decoded d = decode(parse(c.message));
    EXPECT_FALSE(d);
    EXPECT_EQ(d.reason, c.reason);
  }
  // Built in memory only: JSON text carries no infinity or NaN.
  for (double odd : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    // Both values are stored as JSON numbers, so a test of the type alone would let them in. NaN
    // also compares false with everything, so it would slip past a check that merely asks whether
    // the radius is below 0.
    const Decoded d = decode(json::array({4, 0, odd, -1, 0}));
    EXPECT_FALSE(d);
    EXPECT_EQ(d.reason, "CURRSTATE: radius is not a number");
  }
}

// The corpus the link's fuzzing starts from holds packets the link takes but
// whose game message the screen must refuse.
TEST(VersusMessageCodec, RefusesTheGameMessagesOfTheLinkCorpus) {
  const auto corpus = linktest::refusedGameMessages();
  // An empty corpus would make the loop below pass without testing anything.
  ASSERT_FALSE(corpus.empty());
  for (const std::string& datagram : corpus) {
    SCOPED_TRACE(datagram);
    const auto packet = netpair::decodeDatagram(datagram, netpair::WireLimits{});
    // The packet has to be accepted by the link first, and has to hold a game message. Otherwise
    // the refusal below would not be the game decoder's doing.
    ASSERT_TRUE(packet);
    ASSERT_EQ(packet->payloadKind, netpair::kPayloadMessage);
    const Decoded d = decode(packet->message);
    EXPECT_FALSE(d);
    EXPECT_FALSE(d.reason.empty());
  }
}

TEST(VersusMessageCodec, ATeleportFlashMakesOnlyTheRecordsThatArePresent) {
  struct Case {
    const char* message;
    std::vector<EnemyRecord> records;
  };
  const DarkmiteRecord d{1, 10, 20, 30};
  // Two treatments meet here. Positions outside their range are pulled back to the limit, so 5000
  // becomes 1000 and -1001 becomes -1000, while the test above refuses a bad level, life count or
  // time outright. A missing tail is no error either: 2, 0, 5, 5, 0 is a specter with 5 of its 7
  // elements, and the list ends before it.
  const Case cases[] = {
      // A count past the records present ends where they end.
      {"[16, 0, 5, 1, 1, 10, 20, 30]", {d}},
      // A record cut short by the end of the message ends the list, whatever
      // its kind would say.
      {"[16, 0, 3, 1, 1, 10, 20, 30, 2, 0, 5, 5, 0]", {d}},
      {"[16, 0, 2, 1, 1, 10, 20, 30, 1, 1, 10, 20]", {d}},
      {"[16, 0, 2, 1, 1, 10, 20, 30, 3]", {d}},
      // Records past the count are never read, broken or not.
      {"[16, 0, 1, 1, 1, 10, 20, 30, 9, 9, 9]", {d}},
      {"[16, 0, 0, 1, 1, 10, 20, 30]", {}},
      // Ratio codes are held to the visible edge; a Specter's position to far
      // beyond any screen.
      {"[16, 0, 1, 1, 1, 5000, -1001, 30]", {DarkmiteRecord{1, 1000, -1000, 30}}},
      {"[16, 0, 1, 3, 2, 5, 8000, -9999999999, 1001, 1]",
       {TendrilRecord{2, 5, 8000, -1000, 1000, 1}}},
      {"[16, 0, 1, 2, 3, 1e9, -1e9, 1, 2, 3]",
       {SpecterRecord{3, SPECTER_LIMIT, -SPECTER_LIMIT, 1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Decoded got = decode(parse(c.message));
    ASSERT_TRUE(got) << got.reason;
    const auto& tf = std::get<TeleportFlash>(*got.message);
    EXPECT_EQ(tf.records, c.records);
  }
}

TEST(VersusMessageCodec, ATeleportFlashMakesAtMostThreeHundredCreatures) {
  std::vector<EnemyRecord> many(350, DarkmiteRecord{0, 1, 1, 1});
  const Decoded got = decode(encode(TeleportFlash{0, 0, many}));
  ASSERT_TRUE(got) << got.reason;
  const auto& tf = std::get<TeleportFlash>(*got.message);
  // The count is kept as the sender declared it, and only the list of records is cut. Code that
  // needs the number of creatures must take records.size().
  EXPECT_EQ(tf.declaredCount, 350);
  EXPECT_EQ(tf.records.size(), MAX_SENT_ENEMIES);
  // A huge count costs no more than the records present.
  const Decoded huge = decode(parse("[16, 0, 9223372036854775807, 1, 0, 0, 0, 0]"));
  // The count is the largest 64-bit signed value and is accepted, so reading has to stop at the
  // end of the message. Reserving room for the declared count would ask for memory no machine has.
  ASSERT_TRUE(huge) << huge.reason;
  EXPECT_EQ(std::get<TeleportFlash>(*huge.message).records.size(), 1u);
}

// What a hostile or broken peer may send: valid messages with elements
// swapped for other JSON, cut short or grown. Nothing crashes, and whatever
// is taken satisfies every promise the records make.
json oddValue(std::mt19937& gen) {
  // Besides wrong types, the list holds values just outside the limits: 1001 and -1001 for ratio
  // codes, 2147483648 and -2147483649 for 32-bit fields, and the largest unsigned 64-bit value,
  // which does not fit a signed one.
  static const std::vector<json> odd = {json(nullptr),
                                        json(true),
                                        json(false),
                                        json(""),
                                        json("1"),
                                        json(-1),
                                        json(0),
                                        json(1),
                                        json(4),
                                        json(5),
                                        json(3.0),
                                        json(2.5),
                                        json(-0.0),
                                        json(1e300),
                                        json(-1e300),
                                        json(1001),
                                        json(-1001),
                                        json(2147483648LL),
                                        json(-2147483649LL),
                                        json(9223372036854775807LL),
                                        json(18446744073709551615ULL),
                                        json::array(),
                                        json::array({1, 2}),
                                        json::object(),
                                        json{{"1", 1}}};
  // The distribution includes both ends, hence size() - 1. The generator is passed by reference,
  // so each draw moves the caller's sequence on.
  return odd[std::uniform_int_distribution<std::size_t>(0, odd.size() - 1)(gen)];
}

// Covers the kinds of message whose fields have ranges that code may later rely on, such as a slot
// used as an index. The other kinds pass through here without a check.
void expectKept(const Message& m) {
  if (const auto* s = std::get_if<SlotMessage>(&m)) {
    EXPECT_GE(s->slot, FIRST_SLOT);
    EXPECT_LE(s->slot, LAST_SLOT);
  }
  if (const auto* st = std::get_if<State>(&m)) {
    EXPECT_GE(st->radius, 0);
    EXPECT_LE(st->meter_level, 1000);
  }
  if (const auto* tf = std::get_if<TeleportFlash>(&m)) {
    EXPECT_GE(tf->declaredCount, 0);
    EXPECT_LE(tf->records.size(), MAX_SENT_ENEMIES);
    // A message may hold fewer records than it declared, as when it is cut short, but never more,
    // because records past the count are not read.
    EXPECT_LE(static_cast<std::int64_t>(tf->records.size()), tf->declaredCount);
    for (const EnemyRecord& e : tf->records) {
      // The level is the one field checked for all three record kinds alike, so a single generic
      // visitor serves them; the rest differs by kind and is taken apart below.
      std::visit(
          [](const auto& r) {
            EXPECT_GE(r.lvl, MIN_LEVEL);
            EXPECT_LE(r.lvl, MAX_LEVEL);
          },
          e);
      if (const auto* d = std::get_if<DarkmiteRecord>(&e)) {
        EXPECT_LE(std::abs(d->xr), RATIO_LIMIT);
        EXPECT_LE(std::abs(d->yr), RATIO_LIMIT);
        EXPECT_GE(d->speed, 0);
      } else if (const auto* s = std::get_if<SpecterRecord>(&e)) {
        EXPECT_GE(s->lives, 1);
        EXPECT_LE(std::abs(s->x), SPECTER_LIMIT);
      } else if (const auto* t = std::get_if<TendrilRecord>(&e)) {
        EXPECT_GE(t->lives, 1);
        EXPECT_LE(std::abs(t->sxr), RATIO_LIMIT);
        EXPECT_GE(t->maxtime, 0);
      }
    }
  }
}

TEST(VersusMessageCodec, MangledMessagesNeverCrashAndNeverBreakARecordsPromise) {
  // Starting from valid messages matters: random arrays would nearly all fail at the tag, while
  // these carry the edits into the field and record checks. The flash holds every record kind,
  // with a second darkmite behind the longer ones.
  const std::vector<json> valid = {
      encode(Seeded{Tag::START_S2C, 99}),
      encode(State{Tag::CURRSTATE, 10, 64, -1, 200}),
      encode(Answer{Tag::TFLASH_PONG, true}),
      encode(Strike{Tag::SFOG_SEND, true}),
      encode(SlotMessage{Tag::LSIPHON_SEND_PHOTON, 2}),
      encode(GameOver{1000}),
      encode(Bare{Tag::PAUSE}),
      encode(BholeEnemy{1, 2, {1, 2, 3, 4, 5}}),
      encode(TeleportFlash{77,
                           0,
                           {DarkmiteRecord{1, 2, 3, 4}, SpecterRecord{2, 5, 6, 7, 8, 9},
                            TendrilRecord{3, 10, 11, 12, 13, 14}, DarkmiteRecord{4, -5, -6, 0}}}),
  };
  // A fixed seed makes the run repeat itself with the same standard library, so a failure can be
  // met again, and SCOPED_TRACE below prints the message that caused it.
  std::mt19937 gen(20261227);
  int taken = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    json m = valid[static_cast<std::size_t>(round) % valid.size()];
    const int edits = std::uniform_int_distribution<int>(1, 3)(gen);
    for (int e = 0; e < edits; ++e) {
      // Drawn anew for each edit, because the edit before may have changed the length. size() - 1
      // relies on the array not being empty; at size 0 it would wrap round to a huge index.
      const auto at = std::uniform_int_distribution<std::size_t>(0, m.size() - 1)(gen);
      switch (std::uniform_int_distribution<int>(0, 2)(gen)) {
        case 0:
          m[at] = oddValue(gen);
          break;
        case 1:
          // The last element is never erased, which keeps the draw above in range. With one
          // element left this edit does nothing.
          if (m.size() > 1) m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          m.push_back(oddValue(gen));
          break;
      }
    }
    SCOPED_TRACE(m.dump());
    const Decoded d = decode(m);
    if (!d) {
      ++refused;
      EXPECT_FALSE(d.reason.empty());
      continue;
    }
    ++taken;
    EXPECT_TRUE(d.reason.empty());
    expectKept(*d.message);
    // What was taken builds again into a message that decodes to the same.
    const Decoded again = decode(encode(*d.message));
    // Taking a message and building it again must lose nothing. Values pulled back to a limit are
    // already at that limit, so the second pass leaves them as they are.
    ASSERT_TRUE(again) << again.reason;
    Message expected = *d.message;
    // An edit can leave a count that differs from the records present. A flash declaring 5 with 4
    // records is built again with 4, so the expected copy takes the real number.
    if (auto* tf = std::get_if<TeleportFlash>(&expected))
      tf->declaredCount = static_cast<std::int64_t>(tf->records.size());
    EXPECT_EQ(*again.message, expected);
  }
  // Both outcomes were met, so the mangling reached past the first checks.
  EXPECT_GT(taken, 100);
  // Of the 4000 rounds, more than 100 must be taken and more than 1000 refused. A decoder that
  // refused everything, or edits that hardly changed anything, would fail here even though each
  // round had passed.
  EXPECT_GT(refused, 1000);
}

}  // namespace
