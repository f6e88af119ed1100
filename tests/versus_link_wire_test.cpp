// The link's packet codec: what goes on the wire byte for byte, and every
// kind of bad datagram refused, also after seeded mutation of a hostile
// corpus.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/versus_link_corpus.h"
#include "versus/link_wire.h"

namespace {

using netpair::decodeDatagram;
using netpair::encodeJson;
using nlohmann::json;

// The first number bounds the acks a datagram may carry, the second the slot in its priority
// header. Both bounds are exclusive, so here acks run from 1 to 99 and slots from 1 to 63.
const netpair::WireLimits kClientLimits{100, 64};

TEST(LinkWire, EncodesCompactWithWholeNumbersAsIntegers) {
  EXPECT_EQ(encodeJson(json::array({4, 0, 64.0, -1, 0})), "[4,0,64,-1,0]");
  EXPECT_EQ(encodeJson(json::array({63.2, -0.5})), "[63.2,-0.5]");
  EXPECT_EQ(encodeJson(json{{"a", json::array({1.0, json{{"b", 2.0}}})}}), R"({"a":[1,{"b":2}]})");
  // Bad UTF-8 from game text is replaced, not thrown.
  const std::string bad = std::string("x") + char(0xff) + "y";
  EXPECT_EQ(encodeJson(json::array({bad})), "[\"x\xEF\xBF\xBDy\"]");
}

TEST(LinkWire, DecodesEachPacketForm) {
  const auto plain = decodeDatagram("[[1,[4,0,64,-1,0]],[1,0],[0]]", kClientLimits);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->payloadKind, netpair::kPayloadMessage);
  EXPECT_EQ(plain->message, json::parse("[4,0,64,-1,0]"));
  EXPECT_TRUE(plain->acks.empty());

  // The header is kind, received count, slot. Slot 63 and ack 99 are the largest values these
  // limits allow, and the repeated ack 5 is kept rather than merged.
  const auto priority = decodeDatagram("[[0],[2,3,63],[5,5,99]]", kClientLimits);
  ASSERT_TRUE(priority);
  EXPECT_EQ(priority->headerKind, netpair::kHeaderPriority);
  EXPECT_EQ(priority->slot, 63);
  EXPECT_EQ(priority->received, 3);
  EXPECT_EQ(priority->acks, (std::vector<int>{5, 5, 99}));

  // A chunk payload holds kind, name, index, count and base64 text. The data comes back already
  // decoded, so aGk= reads as hi.
  const auto chunk = decodeDatagram("[[2,\"notes.txt\",2,3,\"aGk=\"],[2,0,1],[0]]", kClientLimits);
  ASSERT_TRUE(chunk && chunk->chunk);
  EXPECT_EQ(chunk->chunk->data, "hi");
  EXPECT_EQ(chunk->chunk->index, 2);

  EXPECT_TRUE(decodeDatagram("[[3,0],[2,0,1],[0]]", kClientLimits));
  EXPECT_TRUE(decodeDatagram("[[0],[0,0],[0]]", kClientLimits));
}

TEST(LinkWire, RefusesEveryBadDatagramOfTheCorpus) {
  for (const std::string& d : linktest::hostileCorpus())
    EXPECT_FALSE(decodeDatagram(d, kClientLimits)) << d.substr(0, 120);
}

// The checks sit on both sides of the bounds: slot 99 with ack 63 passes, while slot 100 and ack
// 64 fail.
TEST(LinkWire, SlotRangesAreTheSidesOwn) {
  // The host's own range is 64, the client's 100.
  const netpair::WireLimits host{64, 100};
  EXPECT_TRUE(decodeDatagram("[[0],[2,0,99],[63]]", host));
  EXPECT_FALSE(decodeDatagram("[[0],[2,0,100],[0]]", host));
  EXPECT_FALSE(decodeDatagram("[[0],[1,0],[64]]", host));
}

TEST(LinkWire, PlainFileNamesOnly) {
  for (const char* ok : {"notes.txt", "a-b_c 1.bin"}) EXPECT_TRUE(netpair::isPlainFileName(ok));
  // These are std::string objects because the name with an embedded NUL needs its length given; as
  // a plain C string it would shrink to "a".
  for (const std::string& bad :
       {std::string("../x"), std::string("a/b"), std::string("a\\b"), std::string(".hidden"),
        std::string("a..b"), std::string("userdata.txt"), std::string("UserData.txt.bak"),
        std::string(""), std::string(65, 'a'), std::string("a\0b", 3)})
    EXPECT_FALSE(netpair::isPlainFileName(bad)) << bad;
}

TEST(LinkWire, Base64RoundTripsAndRefusesJunk) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // Lengths 1, 2 and 3 cover two, one and no padding characters, 0 the empty text, and 256 every
  // byte value.
  for (std::size_t n : {0u, 1u, 2u, 3u, 256u})
    EXPECT_EQ(netpair::base64Decode(netpair::base64Encode(bytes.substr(0, n))), bytes.substr(0, n));
  for (const char* junk : {"a", "ab=c", "@@@@", "a===", "aGk=aGk="})
    EXPECT_FALSE(netpair::base64Decode(junk)) << junk;
}

// Seeded mutations of the corpus and of good packets: nothing crashes or
// throws (the sanitizers watch), and whatever decodes is within bounds.
TEST(LinkWire, MutatedDatagramsNeverCrashAndStayInBounds) {
  std::vector<std::string> seeds = linktest::hostileCorpus();
  for (const char* good : {"[[1,[4,0,64,-1,0]],[1,0],[0]]", "[[0],[2,3,7],[5,5]]",
                           "[[2,\"a.txt\",1,2,\"aGk=\"],[2,0,1],[0]]", "[[3,0],[2,0,1],[0]]"})
    seeds.push_back(good);
  // The standard fixes this engine's output for a given seed, and plain remainders avoid the
  // library distributions, whose results may differ between implementations. A failing datagram
  // therefore comes up again on the next run.
  std::mt19937_64 dice(20260131);
  const std::string alphabet = "[]{}\",:0123456789-.e\\u\xff\x00 abc";
  int decoded = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string d = seeds[dice() % seeds.size()];
    const int edits = 1 + static_cast<int>(dice() % 4);
    // The truncating case empties the string when at is 0. The loop must stop then, or the
    // remainder by d.size() would divide by zero.
    for (int e = 0; e < edits && !d.empty(); ++e) {
      const std::size_t at = dice() % d.size();
      switch (dice() % 4) {
        case 0:
          d[at] = alphabet[dice() % alphabet.size()];
          break;
        case 1:
          d.insert(at, 1, alphabet[dice() % alphabet.size()]);
          break;
        case 2:
          d.erase(at, 1 + dice() % 3);
          break;
        default:
          d.resize(at);
          break;
      }
    }
    const auto p = decodeDatagram(d, kClientLimits);
    if (!p) continue;
    ++decoded;
    EXPECT_GE(p->received, 0);
    // The placeholder list [0] decodes to no acks at all, so a 0 found here would be as wrong as a
    // 100.
    for (int slot : p->acks) EXPECT_TRUE(slot >= 1 && slot <= 99) << d;
    if (p->headerKind == netpair::kHeaderPriority) {
      EXPECT_TRUE(p->slot >= 1 && p->slot <= 63) << d;
    }
    if (p->chunk) {
      EXPECT_TRUE(p->chunk->index >= 1 && p->chunk->index <= p->chunk->count);
      EXPECT_LE(p->chunk->count, netpair::kMaxFileChunks);
    }
  }
  // The mutations reach past the parser into the packet checks.
  EXPECT_GT(decoded, 0);
}

}  // namespace
