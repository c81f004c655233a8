// The arithmetic decoder against ITU-T H.264, 9.3.1.2 and 9.3.3.2 as they are written, bin for bin.
#include "vdec/h264/cabac_engine.hpp"

#include <memory>
#include <optional>
#include <random>

#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

// Tables 9-44 and 9-45, by pStateIdx: rangeTabLPS for qCodIRangeIdx 0 to 3, transIdxLPS, transIdxMPS.
constexpr uint8_t kStates[64][6] = {
    {128, 176, 208, 240, 0, 1}, {128, 167, 197, 227, 0, 2}, {128, 158, 187, 216, 1, 3},
    {123, 150, 178, 205, 2, 4}, {116, 142, 169, 195, 2, 5}, {111, 135, 160, 185, 4, 6},
    {105, 128, 152, 175, 4, 7}, {100, 122, 144, 166, 5, 8}, {95, 116, 137, 158, 6, 9},
    {90, 110, 130, 150, 7, 10}, {85, 104, 123, 142, 8, 11}, {81, 99, 117, 135, 9, 12},
    {77, 94, 111, 128, 9, 13},  {73, 89, 105, 122, 11, 14}, {69, 85, 100, 116, 11, 15},
    {66, 80, 95, 110, 12, 16},  {62, 76, 90, 104, 13, 17},  {59, 72, 86, 99, 13, 18},
    {56, 69, 81, 94, 15, 19},   {53, 65, 77, 89, 15, 20},   {51, 62, 73, 85, 16, 21},
    {48, 59, 69, 80, 16, 22},   {46, 56, 66, 76, 18, 23},   {43, 53, 63, 72, 18, 24},
    {41, 50, 59, 69, 19, 25},   {39, 48, 56, 65, 19, 26},   {37, 45, 54, 62, 21, 27},
    {35, 43, 51, 59, 21, 28},   {33, 41, 48, 56, 22, 29},   {32, 39, 46, 53, 22, 30},
    {30, 37, 43, 50, 23, 31},   {29, 35, 41, 48, 24, 32},   {27, 33, 39, 45, 24, 33},
    {26, 31, 37, 43, 25, 34},   {24, 30, 35, 41, 26, 35},   {23, 28, 33, 39, 26, 36},
    {22, 27, 32, 37, 27, 37},   {21, 26, 30, 35, 27, 38},   {20, 24, 29, 33, 28, 39},
    {19, 23, 27, 31, 29, 40},   {18, 22, 26, 30, 29, 41},   {17, 21, 25, 28, 30, 42},
    {16, 20, 23, 27, 30, 43},   {15, 19, 22, 25, 30, 44},   {14, 18, 21, 24, 31, 45},
    {14, 17, 20, 23, 32, 46},   {13, 16, 19, 22, 32, 47},   {12, 15, 18, 21, 33, 48},
    {12, 14, 17, 20, 33, 49},   {11, 14, 16, 19, 33, 50},   {11, 13, 15, 18, 34, 51},
    {10, 12, 15, 17, 34, 52},   {10, 12, 14, 16, 35, 53},   {9, 11, 13, 15, 35, 54},
    {9, 11, 12, 14, 35, 55},    {8, 10, 12, 14, 36, 56},    {8, 9, 11, 13, 36, 57},
    {7, 9, 11, 12, 36, 58},     {7, 9, 10, 12, 37, 59},     {7, 8, 10, 11, 37, 60},
    {6, 8, 9, 11, 37, 61},      {6, 7, 9, 10, 38, 62},      {6, 7, 8, 9, 38, 62},
    {2, 2, 2, 2, 63, 63}};

struct PlainContext {
  int state, mps;
};

// The standard's procedures with codIRange and codIOffset, a bit at a time. Bits beyond the data read as 0,
// as the library's readers give them.
class PlainEngine {
 public:
  // 9.3.1.2.
  PlainEngine(const Data& data, size_t position) : data_(&data), position_(position) {
    range_ = 510;
    for (int i = 0; i < 9; ++i) offset_ = 2 * offset_ + next_bit();
  }

  // 9.3.3.2.1 and 9.3.3.2.2.
  int decision(PlainContext& context) {
    const int lps = kStates[context.state][(range_ >> 6) & 3];
    range_ -= lps;
    int bin;
    if (offset_ >= range_) {
      bin = !context.mps;
      offset_ -= range_;
      range_ = lps;
      if (context.state == 0) context.mps = 1 - context.mps;
      context.state = kStates[context.state][4];
    } else {
      bin = context.mps;
      context.state = kStates[context.state][5];
    }
    renormalise();
    return bin;
  }

  // 9.3.3.2.3.
  int bypass() {
    offset_ = 2 * offset_ + next_bit();
    if (offset_ < range_) return 0;
    offset_ -= range_;
    return 1;
  }

  // 9.3.3.2.2.3.
  int terminate() {
    range_ -= 2;
    if (offset_ >= range_) return 1;
    renormalise();
    return 0;
  }

  // Of the next bit that codIOffset would take.
  size_t position() const { return position_; }

 private:
  void renormalise() {
    while (range_ < 256) {
      range_ *= 2;
      offset_ = 2 * offset_ + next_bit();
    }
  }

  int next_bit() {
    const size_t byte = position_ / 8;
    const int bit = byte < data_->size() ? (*data_)[byte] >> (7 - position_ % 8) & 1 : 0;
    ++position_;
    return bit;
  }

  const Data* data_;
  size_t position_;
  uint32_t range_ = 0, offset_ = 0;
};

constexpr int kContexts = std::extent_v<decltype(k264td_cabac::contexts)>;

class H264CabacEngine : public testing::Test {
 protected:
  int between(int lowest, int highest) { return std::uniform_int_distribution(lowest, highest)(random_); }

  // Decodes random bins from random bytes both ways until 200 bits beyond their end. Now and then the engine
  // is saved and taken up again, or its two words handed to a new one and topped up with all the bits it has
  // room for, as a block's levels are. After a terminating 1 both start again at a later byte boundary, as
  // after I_PCM samples. When `deferred`, the decisions and bypass bins leave the test for fresh bits to
  // refill(), as late as the engine allows: after two decisions and a bypass at most.
  void decode(Data data, bool deferred = false) {
    // 9.3.1.2 does not allow a codIOffset of 510 or 511.
    const auto allow_start = [&](size_t position) {
      const size_t byte = position / 8;
      if (byte < data.size() && data[byte] == 0xFF) data[byte] = 0xFE;
    };
    const auto cabac = std::make_unique<k264td_cabac>();
    cabac->bits = BitReader(Bytes(data));
    cabac->bits.seek(8 * static_cast<size_t>(between(0, std::min<int>(2, std::ssize(data)))));
    std::vector<PlainContext> plain(kContexts);
    for (int i = 0; i < kContexts; ++i) {
      plain[i] = {between(0, 62), between(0, 1)};
      cabac->contexts[i] = h264::make_context(plain[i].state, plain[i].mps);
    }
    // A few contexts take most bins, so that their states climb to where a bin is nearly certain.
    int busy[4];
    for (int& index : busy) index = between(0, kContexts - 1);

    allow_start(cabac->bits.position());
    PlainEngine expected(data, cabac->bits.position());
    std::optional<h264::BinDecoder> engine(*cabac);
    engine->start();
    // After a test the word holds the bits of all the bins that may come before the next one: two decisions
    // and a bypass where tests are deferred, one decision in 32-bit words, which defer none.
    constexpr size_t kAfterTest = sizeof(size_t) == 8 ? 2 * 7 + 1 : 7;
    const auto holds_enough = [&] { return cabac->bits.position() - engine->position() >= kAfterTest; };
    // Bits shifted in since the last test, 7 at most for a decision. False where a test left too few.
    int untested = 0;
    const auto defer = [&](int bits) {
      bool enough = true;
      if (untested + bits > 2 * 7 + 1) {
        engine->refill();
        enough = holds_enough();
        untested = 0;
      }
      untested += bits;
      return enough;
    };
    for (int bin = 0; expected.position() < 8 * data.size() + 200; ++bin) {
      const int kind = between(0, 99);
      if (kind < 70) {
        const int index = kind < 45 ? busy[kind % 4] : between(0, kContexts - 1);
        if (deferred) {
          ASSERT_TRUE(defer(7)) << "bin " << bin;
          ASSERT_EQ(engine->decision<h264::BinDecoder::kLater>(index), expected.decision(plain[index]))
              << "bin " << bin;
        } else {
          ASSERT_EQ(engine->decision(index), expected.decision(plain[index])) << "bin " << bin;
        }
      } else if (kind < 90) {
        for (int run = between(1, 16); run > 0; --run) {
          if (deferred) {
            ASSERT_TRUE(defer(1)) << "bin " << bin;
            ASSERT_EQ(engine->bypass<h264::BinDecoder::kLater>(), expected.bypass()) << "bin " << bin;
          } else {
            ASSERT_EQ(engine->bypass(), expected.bypass()) << "bin " << bin;
          }
        }
      } else if (kind < 97) {
        const int last = expected.terminate();
        ASSERT_EQ(engine->terminate(), last) << "bin " << bin;
        if (last) {
          ASSERT_EQ(engine->position(), expected.position()) << "bin " << bin;
          cabac->bits.seek(engine->position());
          cabac->bits.align();
          cabac->bits.skip(8 * between(0, 3));
          allow_start(cabac->bits.position());
          expected = PlainEngine(data, cabac->bits.position());
          engine->start();
          untested = 0;
        }
      } else if (kind < 98) {
        engine->save();
        engine.emplace(*cabac);
      } else {
        const h264::BinDecoder::Held held = engine->held();
        engine.emplace(*cabac, held);
        engine->top_up();
      }
      ASSERT_EQ(engine->position(), expected.position()) << "bin " << bin;
      if (!deferred) {
        ASSERT_TRUE(holds_enough()) << "bin " << bin;
      }
    }
    engine->save();
    for (int i = 0; i < kContexts; ++i) {
      ASSERT_EQ(std::bit_cast<uint64_t>(cabac->contexts[i]),
                std::bit_cast<uint64_t>(h264::make_context(plain[i].state, plain[i].mps)))
          << "context " << i;
    }
  }

  Data noise(size_t size) {
    Data data(size);
    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random_());
    return data;
  }

 private:
  std::mt19937 random_;
};

TEST_F(H264CabacEngine, FollowsThePlainArithmeticOverLongRuns) {
  for (const bool deferred : {false, true}) {
    for (int round = 0; round < 300; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round << (deferred ? ", tests deferred" : ""));
      Data data = noise(static_cast<size_t>(between(100, 2000)));
      // Runs of equal bytes give long runs of one bin and of bypass bins.
      if (round % 4 == 0) std::fill_n(data.begin() + between(0, 50), between(0, 50), round % 8 ? 0xFF : 0);
      decode(data, deferred);
      if (HasFatalFailure()) return;
    }
  }
}

// Every bin from the fourth byte on is read beyond the end, and the position tells how far.
TEST_F(H264CabacEngine, FollowsThePlainArithmeticWhereTheStreamEnds) {
  for (const bool deferred : {false, true}) {
    for (int round = 0; round < 2000; ++round) {
      SCOPED_TRACE(testing::Message() << "round " << round << (deferred ? ", tests deferred" : ""));
      Data data = noise(static_cast<size_t>(between(0, 4)));
      if (round % 3 == 0) std::fill(data.begin(), data.end(), round % 2 ? 0xFF : 0);
      decode(data, deferred);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kpix::test
