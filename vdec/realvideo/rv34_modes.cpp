// The prediction modes of a macroblock of 4x4 blocks. `above` and `left` are the four modes along each side,
// or null where the neighbour is missing.
#include <utility>

#include "vdec/realvideo/decoder.hpp"
#include "vdec/realvideo/rv34_mode_codes.hpp"

namespace kpix::realvideo {
namespace {

constexpr int kMissing = -1;

// The interleaved code of v holds the bits of v + 1 below the highest, each behind a 0, and ends with a 1.
constexpr auto kRankPairCodes = [] {
  std::array<Code, std::size(kRankPairs)> codes{};
  for (uint32_t v = 0; v < codes.size(); ++v) {
    const int data_bits = std::bit_width(v + 1) - 1;
    codes[v] = {1, static_cast<uint8_t>(2 * data_bits + 1), kRankPairs[v]};
    for (int i = 0; i < data_bits; ++i) codes[v].bits |= ((v + 1) >> i & 1) << (2 * i + 1);
  }
  return codes;
}();

template <size_t N>
constexpr std::array<Code, N> codes_of(const uint16_t (&words)[N], uint32_t (*value_of)(uint32_t)) {
  std::array<Code, N> codes{};
  for (uint32_t i = 0; i < N; ++i) {
    if (words[i] == 0) continue;
    const int length = std::bit_width(words[i]) - 1;
    codes[i] = {words[i] - (1u << length), static_cast<uint8_t>(length), value_of(i)};
  }
  return codes;
}

constexpr uint32_t same(uint32_t index) { return index; }
constexpr uint32_t two_digits(uint32_t index) { return index / kModeCount << 4 | index % kModeCount; }

constexpr auto kTopRowCodes = codes_of(kTopRowWords, same);
template <size_t I>
constexpr auto kPairCodes = codes_of(kPairContexts[I].words, two_digits);

template <size_t... I>
constexpr auto pair_tables(std::index_sequence<I...>) {
  return std::array{kCodeTable<kPairCodes<I>, 8>...};
}
constexpr auto kPairTables = pair_tables(std::make_index_sequence<std::size(kPairContexts)>());

// One more than the index into kPairTables, by left + 1, above and next above; 0 where there is none.
constexpr auto kPairTableNumbers = [] {
  std::array<std::array<std::array<uint8_t, kModeCount>, kModeCount>, kModeCount + 1> numbers{};
  uint8_t number = 0;
  for (const PairContext& c : kPairContexts) numbers[c.left + 1][c.above][c.next_above] = ++number;
  return numbers;
}();

// The single codes are short, so each context is one flat table of mode << 4 | length. A context without
// codes gives mode 0 for no bits.
constexpr int kSingleBits = 7;
constexpr auto kSingleTables = [] {
  std::array<std::array<std::array<uint8_t, 1 << kSingleBits>, kModeCount + 1>, kModeCount> tables{};
  for (int above = 0; above < kModeCount; ++above) {
    for (int left = 0; left <= kModeCount; ++left) {
      for (const Code& code : codes_of(kSingleWords[above][left], same)) {
        if (code.length == 0) continue;
        const int spare = kSingleBits - code.length;
        std::fill_n(&tables[above][left][code.bits << spare], 1 << spare, code.value << 4 | code.length);
      }
    }
  }
  return tables;
}();

void read_rv40_row(BitReader& bits, const uint8_t* above, int left, uint8_t* modes) {
  // A row takes at most 30 bits.
  uint32_t next = bits.peek(32);
  for (int x = 0; x < 4;) {
    int length = 0;
    if (const int number = x < 3 ? kPairTableNumbers[left + 1][above[x]][above[x + 1]] : 0) {
      const auto pair = kPairTables[number - 1].match(next);
      modes[x++] = static_cast<uint8_t>(pair.value >> 4);
      left = pair.value & 0xF;
      length = pair.length;
    } else {
      const int entry = kSingleTables[above[x]][left + 1][next >> (32 - kSingleBits)];
      left = entry >> 4;
      length = entry & 0xF;
    }
    modes[x++] = static_cast<uint8_t>(left);
    next <<= length;
    bits.skip(length);
  }
}

}  // namespace

bool read_rv30_modes(BitReader& stream, const uint8_t* above, const uint8_t* left, uint8_t* modes) {
  BitReader bits = stream;
  for (int y = 0; y < 4; ++y, above = modes, modes += 4) {
    int mode = left ? left[y] : kMissing;
    for (int x = 0; x < 4;) {
      const int ranks = kCodeTable<kRankPairCodes, 9>.read(bits);
      if (ranks == kNoCode) return false;
      for (const int rank : {ranks >> 4, ranks & 0xF}) {
        mode = kModesByRank[(above ? above[x] : kMissing) + 1][mode + 1][rank] - '0';
        if (mode == kModeCount) return false;
        modes[x++] = static_cast<uint8_t>(mode);
      }
    }
  }
  stream = bits;
  return true;
}

// Every code is complete, so any bits give modes.
void read_rv40_modes(BitReader& stream, const uint8_t* above, const uint8_t* left, uint8_t* modes) {
  constexpr int kHorizontal = 2;
  BitReader bits = stream;
  for (int y = 0; y < 4; ++y, above = modes, modes += 4) {
    if (above) {
      read_rv40_row(bits, above, left ? left[y] : kMissing, modes);
    } else {
      const int row = kCodeTable<kTopRowCodes, 7>.read(bits);
      for (int x = 0; x < 4; ++x) modes[x] = row & 8 >> x ? kHorizontal : 0;
    }
  }
  stream = bits;
}

}  // namespace kpix::realvideo
