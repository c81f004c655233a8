/*
 * Builds the entropy code tables at compile time from strings that give one code length per
 * symbol. kCodes turns a string into canonical codes and attaches to each the value from value_of,
 * already in the bit layout that the macroblock reader wants. make_set gathers the tables of one
 * set by role, and kCodeSets holds the finished sets, so nothing has to be initialised at run
 * time.
 */
#include "vdec/realvideo/rv34_codes.hpp"

#include <utility>

namespace kpix::realvideo {
namespace {

constexpr int kMaxLength = 16;

// Digit `place` (0 to 3) of a number whose last three digits are in base 3.
constexpr uint32_t digit(uint32_t number, int place) {
  // The first digit is not reduced and may reach 3: 100 has the digits 3, 2, 0, 1.
  constexpr uint32_t kWeights[] = {27, 9, 3, 1};
  return place == 0 ? number / kWeights[0] : number / kWeights[place] % 3;
}

constexpr auto kSubblockValues = [] {
  std::array<uint16_t, 4 * 27> values{};
  for (uint32_t symbol = 0; symbol < values.size(); ++symbol) {
    if (digit(symbol, 0) == 2) values[symbol] = Subblock::kFirstIsTwo;
    for (int place = 0; place < 4; ++place) {
      const int bit = 8 >> place;
      if (digit(symbol, place) != 0) values[symbol] |= bit << Subblock::kNonZeroShift;
      // The highest digit, 3 for the first level and 2 for the others, means that or more. Symbol
      // 100 thus has non-zero mask 1101 and escape mask 1100.
      if (digit(symbol, place) == (place == 0 ? 3 : 2)) values[symbol] |= bit << Subblock::kEscapeShift;
    }
  }
  return values;
}();

constexpr uint32_t value_of(int role, uint32_t symbol) {
  switch (role) {
    case kLargeLevel: return symbol;
    case kMiddleOfLuma:
    case kLastOfLuma:
    case kMiddleOfChroma:
    case kLastOfChroma: return kSubblockValues[symbol];
    case kFirstOfLuma:
    case kFirstOfLumaAc:
    case kFirstOfLumaDc:
    // The low three bits of the symbol land on kBottomRight, kBottomLeft and kTopRight, in rising
    // order.
    case kFirstOfChroma: return kSubblockValues[symbol / 8] | symbol % 8 * Subblock::kBottomRight;
    case kPattern4x4:
    case kPattern16x16: {
      uint32_t value = symbol % 16;
      for (int place = 0; place < 4; ++place) value |= digit(symbol / 16, place) << (4 + 2 * place);
      return value;
    }
    // Spreads four bits over two rows of a pattern four blocks wide: symbol 1001 becomes 0x21,
    // blocks 0 and 5.
    default: return (symbol >> 3 & 1) | (symbol >> 1 & 2) | (symbol << 3 & 0x10) | (symbol << 5 & 0x20);
  }
}

constexpr int length_of(char letter) { return letter <= '9' ? letter - '0' : letter - 'a' + 10; }

// The canonical code: shorter codes first, and those of one length by rising symbol.
template <int Set, int Role>
constexpr auto kCodes = [] {
  constexpr std::string_view kLengths = kCodeLengths[Set][Role];
  uint32_t counts[kMaxLength + 1] = {}, next_bits[kMaxLength + 1] = {}, next_index[kMaxLength + 1] = {};
  for (const char letter : kLengths) ++counts[length_of(letter)];
  for (int length = 1; length <= kMaxLength; ++length) {
    next_index[length] = next_index[length - 1] + counts[length - 1];
    // One code of length 1, one of length 2 and two of length 3 start at 0, 10 and 110. Length 0
    // is left out, as it takes up no code space.
    if (length > 1) next_bits[length] = (next_bits[length - 1] + counts[length - 1]) * 2;
  }
  std::array<Code, kLengths.size()> codes{};
  uint32_t symbol = 0;
  for (const char letter : kLengths) {
    const auto length = static_cast<uint8_t>(length_of(letter));
    codes[next_index[length]++] = {next_bits[length]++, length, value_of(Role, symbol++)};
  }
  return codes;
}();

constexpr int root_bits(int role) {
  if (role < kFirstOfLuma) return role == kPattern4x4 || role == kPattern16x16 ? 8 : 6;
  return role == kFirstOfLuma || role == kFirstOfLumaAc || role == kFirstOfChroma ? 10 : 8;
}

template <int Set, int... Role>
constexpr CodeSet make_set(std::integer_sequence<int, Role...>) {
  // A table's place in the set is its role, so readers can index by role.
  return {kCodeTable<kCodes<Set, Role>, root_bits(Role)>...};
}

template <int Set>
constexpr CodeSet kSet = make_set<Set>(std::make_integer_sequence<int, kCodesPerSet>());

}  // namespace

constinit const std::array<CodeSet, kCodeSetCount> kCodeSets = {kSet<0>, kSet<1>, kSet<2>, kSet<3>, kSet<4>};

}  // namespace kpix::realvideo
