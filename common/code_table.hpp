// Lookup tables for variable-length codes, built by the compiler from a list of the codes.
//
//   constexpr Code kPatternCodes[] = {{0b1, 1, 0}, {0b001, 3, 1}, ...};
//   constexpr auto& kPatterns = kCodeTable<kPatternCodes, 6>;
//   const int pattern = kPatterns.read(bits);
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>

namespace kpix {

struct Code {
  uint32_t bits;   // right-aligned
  uint8_t length;  // 1 to 32; 0 stands for a value that has no code
  uint32_t value;  // at most 12 bits in a table of uint16_t, 28 in one of uint32_t
};

// What read() gives for bits that begin no code.
inline constexpr int kNoCode = -1;

// An entry is a value above a 4-bit length: the bits of the code that this level consumes. Length 0 is no
// code. Length kLink leads to a further level, whose first entry is its width.
template <class Entry = uint16_t>
struct CodeTable {
  static constexpr int kLengthBits = 4;
  static constexpr unsigned kLink = 15;

  struct Match {
    int value;
    int length;
  };

  // The code at the top of `next_bits`; {kNoCode, 0} when there is none.
  [[gnu::always_inline]] constexpr Match match(uint32_t next_bits) const {
    unsigned entry = entries[next_bits >> (32 - root_bits)];
    int passed = 0;
    for (int width = root_bits; __builtin_expect((entry & kLink) == kLink, 0);) {
      passed += width;
      const Entry* level = entries + (entry >> kLengthBits);
      width = static_cast<int>(level[0]);
      entry = level[1 + (next_bits << passed >> (32 - width))];
    }
    if (__builtin_expect(entry == 0, 0)) return {kNoCode, 0};
    return {static_cast<int>(entry >> kLengthBits), passed + static_cast<int>(entry & kLink)};
  }

  // Consumes one code and gives its value; kNoCode consumes nothing.
  template <class Bits>
  [[gnu::always_inline]] constexpr int read(Bits& bits) const {
    const Match found = match(bits.peek(32));
    bits.skip(found.length);
    return found.value;
  }

  const Entry* entries;
  int root_bits;
};

namespace code_table_detail {

// Not constexpr: reaching it stops the compilation.
void codes_overlap_or_do_not_fit_the_entries();

// Lays out the levels. With a null `entries` it only counts them.
template <class Entry>
struct Builder {
  using Table = CodeTable<Entry>;
  static constexpr int kMaxLevelBits = 6;

  constexpr void put(size_t index, size_t value, unsigned length) {
    if (value >> (8 * sizeof(Entry) - Table::kLengthBits) || (entries && entries[index])) {
      codes_overlap_or_do_not_fit_the_entries();
    }
    if (entries) entries[index] = static_cast<Entry>(value << Table::kLengthBits | length);
  }

  // The codes are left-aligned, sorted, and agree in their first `passed` bits.
  constexpr void add_level(const Code* code, const Code* end, int passed, int width) {
    const size_t base = size;
    size += size_t{1} << width;
    const auto slot_of = [&](const Code* c) { return c->bits << passed >> (32 - width); };
    while (code != end) {
      const uint32_t slot = slot_of(code);
      if (const int length = code->length - passed; length <= width) {
        for (size_t i = 0; i < size_t{1} << (width - length); ++i) put(base + slot + i, code->value, length);
        ++code;
        continue;
      }
      const Code* first = code;
      int longest = 0;
      for (; code != end && slot_of(code) == slot; ++code) longest = std::max<int>(longest, code->length);
      const int next_width = std::min(longest - passed - width, kMaxLevelBits);
      put(base + slot, size, Table::kLink);
      if (entries) entries[size] = static_cast<Entry>(next_width);
      ++size;
      add_level(first, code, passed + width, next_width);
    }
  }

  template <class Codes>
  constexpr size_t build(const Codes& codes, int root_bits) {
    Code* const sorted = new Code[std::size(codes)];
    Code* end = sorted;
    for (const Code& code : codes) {
      if (code.length) *end++ = {code.bits << (32 - code.length), code.length, code.value};
    }
    const auto before = [](const Code& a, const Code& b) {
      return a.bits != b.bits ? a.bits < b.bits : a.length < b.length;
    };
    if (!std::is_sorted(sorted, end, before)) std::sort(sorted, end, before);
    add_level(sorted, end, 0, root_bits);
    delete[] sorted;
    return size;
  }

  Entry* entries = nullptr;
  size_t size = 0;
};

template <const auto& Codes, int RootBits, class Entry>
inline constexpr auto kEntries = [] {
  static_assert(RootBits >= 1 && RootBits < static_cast<int>(CodeTable<Entry>::kLink));
  std::array<Entry, Builder<Entry>{}.build(Codes, RootBits)> entries{};
  Builder<Entry>{entries.data()}.build(Codes, RootBits);
  return entries;
}();

}  // namespace code_table_detail

// The table of a constexpr range of Code. Codes of up to RootBits bits take one lookup.
template <const auto& Codes, int RootBits, class Entry = uint16_t>
inline constexpr CodeTable<Entry> kCodeTable = {code_table_detail::kEntries<Codes, RootBits, Entry>.data(),
                                                RootBits};

}  // namespace kpix
