// Reading a block's coefficients as (last, run, level) events.
#pragma once

#include "common/bit_reader.hpp"
#include "common/code_table.hpp"
#include "vdec/support/macroblock.hpp"

namespace kpix {

// An event's magnitude is below 32 in a table of 16-bit entries, and below 64 in a wider one.
template <class Entry>
inline constexpr int kMagnitudeBits = sizeof(Entry) == sizeof(uint16_t) ? 5 : 6;

// The value of a Code; the run is below 64. A sign bit follows the code.
template <class Entry = uint16_t>
constexpr uint32_t event(uint32_t last, uint32_t run, uint32_t magnitude) {
  return (last << 6 | run) << kMagnitudeBits<Entry> | magnitude;
}
inline constexpr uint32_t kEscapeEvent = event(0, 0, 0);

struct RunLevel {
  bool last;
  int run;
  int level;

  template <class Entry = uint16_t>
  static constexpr RunLevel of(int value) {
    constexpr int kShift = kMagnitudeBits<Entry>;
    return {value >> (kShift + 6) != 0, value >> kShift & 63, value & ((1 << kShift) - 1)};
  }
};

// An event that fits no block.
inline constexpr RunLevel kBadRunLevel = {true, kBlockCoefficients, 0};

// The event inside an escape, with its sign.
template <class Entry>
[[gnu::always_inline]] inline RunLevel read_plain_event(BitReader& bits, CodeTable<Entry> codes) {
  const int value = codes.read(bits);
  if (value <= 0) return kBadRunLevel;
  RunLevel found = RunLevel::of<Entry>(value);
  if (bits.flag()) found.level = -found.level;
  return found;
}

// The largest level for each run and the largest run for each level among a set's events, by `last`: what
// the first two escape kinds of ISO/IEC 14496-2, 7.4.1.3 add.
struct EscapeLimits {
  uint8_t max_level[2][kBlockCoefficients] = {};
  uint8_t max_run[2][64] = {};

  template <class Entry = uint16_t>
  constexpr explicit EscapeLimits(std::span<const Code> codes, Entry = {}) {
    for (const Code& code : codes) {
      const auto [last, run, level] = RunLevel::of<Entry>(static_cast<int>(code.value));
      max_level[last][run] = std::max(max_level[last][run], static_cast<uint8_t>(level));
      max_run[last][level] = std::max(max_run[last][level], static_cast<uint8_t>(run));
    }
  }
};

// Reads events up to the last one, the first of them counting from `position`, and hands each scaled level
// to place(position, level). escape(bits) reads what follows an escape code and gives the event, its level
// already scaled. The result is the position behind the last coefficient, or -1.
template <class Entry, class Escape, class Place>
[[gnu::always_inline]] inline int read_events(BitReader& reader, CodeTable<Entry> codes, LevelScale scale,
                                              int position, Escape escape, Place place) {
  BitReader bits = reader;
  const auto root_entry = [&](uint64_t window) -> unsigned {
    return codes.entries[window >> (64 - codes.root_bits)];
  };
  const auto fail = [&] {
    reader = bits;
    return -1;
  };
  unsigned entry = root_entry(bits.window());
  for (RunLevel found = {}; !found.last; ++position) {
    typename CodeTable<Entry>::Match code = {static_cast<int>(entry >> codes.kLengthBits),
                                             static_cast<int>(entry & codes.kLink)};
    if (__builtin_expect(code.length == codes.kLink, 0)) code = codes.match(bits.peek(32));
    if (__builtin_expect(code.value > 0, 1)) {
      // The window is loaded from the start of this code, so the load does not wait for the lookup.
      const uint64_t window = bits.window() << code.length;
      bits.skip(code.length + 1);
      entry = root_entry(window << 1);
      const int sign = static_cast<int>(static_cast<int64_t>(window) >> 63);
      found = RunLevel::of<Entry>(code.value);
      found.level = ((found.level * scale.step + scale.offset) ^ sign) - sign;
    } else {
      if (code.length == 0) return fail();
      bits.skip(code.length);
      found = escape(bits);
      entry = root_entry(bits.window());
    }
    position += found.run;
    if (position >= kBlockCoefficients) return fail();
    place(position, found.level);
  }
  reader = bits;
  return position;
}

// The same into a cleared block of a raster.
template <class Entry, class Escape>
[[gnu::always_inline]] inline int read_coefficients(BitReader& bits, CodeTable<Entry> codes, LevelScale scale,
                                                    const Scan& scan, int position, int16_t* block,
                                                    Escape escape) {
  return read_events(bits, codes, scale, position, escape,
                     [&](int at, int level) { block[scan[at]] = static_cast<int16_t>(level); });
}

}  // namespace kpix
