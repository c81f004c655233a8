/*
 * Checks the bit readers, the bit writer and the code tables against short streams whose values
 * can be worked out by hand. The C-style reader runs with and without a refill function, and past
 * its end. BitReader and BsrBits go through one shared list of expectations, so the two must agree
 * on values and on where the data ends.
 */
#include "common/bit_reader.hpp"
#include "common/code_table.hpp"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

kcmn_bsr reader_of(const Data& data, kcmn_bsr_refill_fn refill = nullptr) {
  kcmn_bsr r = {};
  kcmn_bsr_init(&r, data.data(), static_cast<int>(data.size()), refill);
  return r;
}

// The first read leaves position 12 and the second 36, as the peek between them takes nothing.
// Skipping 44 bits lands on 80, the byte F0, whose first bit is then read before aligning to 88.
TEST(Bsr, JoinsBitsAcrossRefills) {
  const Data data = hex("AB CD EF 12 34 56 78 9A BC DE F0 11");
  kcmn_bsr r = reader_of(data);
  EXPECT_EQ(kcmn_bsr_read(&r, 12), 0xABCu);
  EXPECT_EQ(kcmn_bsr_peek(&r, 32), 0xDEF12345u);
  EXPECT_EQ(kcmn_bsr_read(&r, 24), 0xDEF123u);
  EXPECT_EQ(kcmn_bsr_skip_peek(&r, 44, 8), 0xF0u);  // more than one refill
  EXPECT_EQ(kcmn_bsr_read1(&r), 1);
  kcmn_bsr_skip_to_align8(&r);
  EXPECT_EQ(kcmn_bsr_read(&r, 8), 0x11u);
}

TEST(Bsr, KeepsFailingAfterAnOverrun) {
  const Data data = hex("AB");
  kcmn_bsr r = reader_of(data);
  // Missing bits read as zeros, and the count goes negative by as many as were missing: 8 - 16 =
  // -8.
  EXPECT_EQ(kcmn_bsr_read(&r, 16), 0xAB00u);
  EXPECT_EQ(r.bit_count, -8);
  EXPECT_EQ(kcmn_bsr_peek(&r, 32), 0u);
  uint8_t bit;
  EXPECT_EQ(kcmn_bsr_read1_value(&r, &bit), -1);
  EXPECT_EQ(kcmn_bsr_read1(&r), -1);
  EXPECT_EQ(kcmn_bsr_skip(&r, 1), -1);
}

TEST(Bsr, ReadsLittleEndian) {
  const Data data = hex("34 12 78 56 BC 9A");
  kcmn_bsr r = reader_of(data, kcmn_bsr_le_flush);
  EXPECT_EQ(kcmn_bsr_le_read(&r, 4), 4u);
  // Fields fill from the low bits up: the high half of 34 gives 3, and the low half of 12 gives
  // the 2 above it.
  EXPECT_EQ(kcmn_bsr_le_read(&r, 8), 0x23u);
  kcmn_bsr_le_skip_to_align8(&r);
  kcmn_bsr_le_skip(&r, 4);
  EXPECT_EQ(kcmn_bsr_le_read(&r, 20), 0xBC567u);
}

TEST(Bsw, FillsBytesAndStopsAtTheEnd) {
  // Static, so that the lambda can count without a capture.
  static int flushes;
  uint8_t buffer[2] = {};
  kcmn_bsw w;
  kcmn_bsw_init(&w, buffer, 2, [](kcmn_bsw*) { ++flushes; });
  for (const int bit : {1, 0, 1}) EXPECT_EQ(kcmn_bsw_write1(&w, bit), 0);
  // The low nine bits, 1 1111 0101, follow 101, which makes BF and leaves 0101. The next write has
  // room for four bits of 0011 0011: they complete 53, and the call fails.
  EXPECT_EQ(kcmn_bsw_write(&w, 0xFFF5, 9), 0);
  EXPECT_EQ(kcmn_bsw_write(&w, 0x33, 8), -1);
  EXPECT_THAT(buffer, testing::ElementsAre(0xBF, 0x53));
  EXPECT_EQ(flushes, 2);
}

template <class Bits>
void expect_fields(Bits in) {
  EXPECT_EQ(in.read(0), 0u);
  // 101 is -3 in two's complement. 00111 is 7 - 1 = 6, and 00101 is 4, which the signed mapping
  // turns into -2. The 31 zeros and 32 ones give the largest code that fits in 32 bits.
  EXPECT_EQ(in.read_signed(3), -3);
  EXPECT_EQ(in.ue(), 6u);
  EXPECT_EQ(in.se(), -2);
  EXPECT_EQ(in.ue(), 0xFFFFFFFEu);
  EXPECT_EQ(in.bits_left(), 4);
  EXPECT_TRUE(in.ok());
  EXPECT_EQ(in.read(8), 0x90u);
  EXPECT_FALSE(in.ok());
}

TEST(BitReader, ReadsFieldsAndNoticesTheEnd) {
  // The fields add up to 80 bits, so the data ends exactly at a byte and the final 1001 is the
  // last thing in it.
  const Data data = bits("101 00111 00101" + std::string(31, '0') + std::string(32, '1') + "1001");
  expect_fields(BitReader(data));
  kcmn_bsr r = reader_of(data);
  expect_fields(BsrBits(&r));
}

// Both windows hold the stream's next bits from any position, with zeros past the end: 57 of them in 64 bits,
// 25 in 32 bits.
TEST(BitReader, GivesTheNextBitsAtEveryPosition) {
  const std::string text = "1101000110110111001011101111000101111100110011111010110000111";  // 61 bits
  const std::string padded = text + std::string(72, '0');
  const Data data = bits(text);
  for (size_t at = 0; at <= 8 * data.size(); ++at) {
    BitReader in(data);
    in.skip(static_cast<int>(at));
    const std::string next = padded.substr(at, 57);
    // The shift drops the seven low bits, which the window does not promise: 64 - 7 = 57, and 32 -
    // 7 = 25.
    EXPECT_EQ(in.window() >> 7, std::stoull(next, nullptr, 2)) << at;
    EXPECT_EQ(in.window32() >> 7, std::stoul(next.substr(0, 25), nullptr, 2)) << at;
  }
}

// Value n is n zeros and a one, listed out of order; 5 has no code.
constexpr auto kUnary = [] {
  std::array<Code, 32> codes{};
  for (uint8_t n = 0; n < 32; ++n) codes[n] = {1, static_cast<uint8_t>(n == 5 ? 0 : n + 1), n};
  return codes;
}();

TEST(CodeTable, FindsCodesAtEveryLevel) {
  for (int n = 0; n <= 32; ++n) {
    const Data data = bits(std::string(n, '0') + "1011");
    BitReader in(data);
    const bool coded = n != 5 && n != 32;
    // A run of 32 zeros is longer than any code. A failed lookup must leave the position alone,
    // and a found one must leave the trailing 011 unread.
    EXPECT_EQ((kCodeTable<kUnary, 3>.read(in)), coded ? n : kNoCode);
    EXPECT_EQ(in.position(), coded ? n + 1u : 0u);
  }
}

}  // namespace
}  // namespace kpix::test
