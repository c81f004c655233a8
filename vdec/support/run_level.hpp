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

// What follows an escape code: the event, and how many bits it takes.
struct Escaped {
  RunLevel event;
  int length;
};

// Two events in one lookup of the next kIndexBits bits, where both codes and their signs lie within them: at
// high rates most codes are short, and the chain from one table load to the next bounds a block's reading.
//
// An entry holds the bits that it takes in bits 0 to 5, `last` in bit 6, the levels with their signs in bits
// 8 to 15 and 16 to 23, the first run in bits 24 to 27, and in bits 28 to 31 how far the second level lies
// behind the first: 0 when there is none, so that its level of 0 lands where the first then goes.
//
// A first level of 0 marks the rest, whose entry holds the length of the code alone: then bits 16 to 23 hold
// the run and bits 24 to 31 the level's magnitude of a code whose sign lies beyond the index or whose run is
// above 15, a magnitude of 0 is an escape, and a length of 0 is bits that begin no code.
struct EventPair {
  static constexpr int kIndexBits = 12;
  static constexpr uint32_t kLengthMask = 63;
  static constexpr uint32_t kLast = 1 << 6;
  static constexpr uint32_t kFirstLevel = 0xFF << 8;
  static constexpr int kMaxRun = 15;

  static constexpr uint32_t pair(int length, bool last, int first_level, int second_level, int first_run,
                                 int distance) {
    return static_cast<uint32_t>(length) | (last ? kLast : 0) |
           uint32_t{static_cast<uint8_t>(first_level)} << 8 |
           uint32_t{static_cast<uint8_t>(second_level)} << 16 | static_cast<uint32_t>(first_run) << 24 |
           static_cast<uint32_t>(distance) << 28;
  }
  static constexpr uint32_t other(int length, RunLevel event) {
    return static_cast<uint32_t>(length) | (event.last ? kLast : 0) | static_cast<uint32_t>(event.run) << 16 |
           static_cast<uint32_t>(event.level) << 24;
  }
};

template <const auto& Codes>
inline constexpr auto kEventPairs = [] {
  constexpr int kBits = EventPair::kIndexBits;
  constexpr CodeTable<> codes = kCodeTable<Codes, kBits>;
  for (const Code& code : Codes) {
    if (code.length > kBits) code_table_detail::codes_overlap_or_do_not_fit_the_entries();
  }
  // The code at the top of an index, in its first `room` bits.
  struct Found {
    RunLevel event;
    int length;  // without the sign
  };
  const auto find = [&](uint32_t index, int room) -> Found {
    const auto [value, length] = codes.match(index << (32 - kBits));
    if (value < 0 || length > room) return {{}, 0};
    return {RunLevel::of(value), length};
  };
  const auto sign_of = [](uint32_t index, int at) { return index >> (kBits - 1 - at) & 1 ? -1 : 1; };
  std::array<uint32_t, 1 << kBits> entries = {};
  for (uint32_t index = 0; index < entries.size(); ++index) {
    const auto [first, length] = find(index, kBits);
    entries[index] = EventPair::other(length, first);
    const int used = length + 1;
    if (first.level == 0 || used > kBits || first.run > EventPair::kMaxRun) continue;
    const int first_level = first.level * sign_of(index, length);
    entries[index] = EventPair::pair(used, first.last, first_level, 0, first.run, 0);
    if (first.last) continue;
    const auto [second, more] = find(index << used % (1 << kBits), kBits - used - 1);
    if (more == 0 || second.level == 0 || second.run + 1 > EventPair::kMaxRun) continue;
    entries[index] = EventPair::pair(used + more + 1, second.last, first_level,
                                     second.level * sign_of(index, used + more), first.run, second.run + 1);
  }
  return entries;
}();

// read_events for a set of codes of up to EventPair::kIndexBits bits, with levels left quantised, into a
// cleared block of a raster. escape(bits) gives what follows an escape code at the top of `bits`, which holds
// at least 45 bits of the stream; a run of kBlockCoefficients fails.
//
// `window` comes in as reader.window(), or as its first EventPair::kIndexBits bits at least, and goes out as
// the bits behind the last event, of which at least kPairWindowBits are the stream's. A caller that reads the
// next syntax element from it waits for no load from memory.
inline constexpr int kPairWindowBits = BitReader::kWindowBits - EventPair::kIndexBits;

template <const auto& Codes, class Escape>
[[gnu::always_inline]] inline int read_event_pairs(BitReader& reader, uint64_t& window, const Scan& scan,
                                                   int position, int16_t* block, Escape escape) {
  const uint32_t* const pairs = kEventPairs<Codes>.data();
  BitReader bits = reader;
  const auto fail = [&] {
    reader = bits;
    return -1;
  };
  for (;;) {
    // The same bits as the window, loaded from memory while the entry is looked up, and so refilled.
    const uint64_t fresh = bits.window();
    const uint32_t entry = pairs[window >> (64 - EventPair::kIndexBits)];
    const int length = static_cast<int>(entry & EventPair::kLengthMask);
    bits.skip(length);
    window = fresh << length;
    if (__builtin_expect((entry & EventPair::kFirstLevel) == 0, 0)) {
      if (length == 0) return fail();
      RunLevel found;
      int used = 1;
      if (const int magnitude = static_cast<int>(entry >> 24)) {
        const int sign = static_cast<int>(static_cast<int64_t>(window) >> 63);
        found = {(entry & EventPair::kLast) != 0, static_cast<int>(entry >> 16 & 63),
                 (magnitude ^ sign) - sign};
      } else {
        const Escaped escaped = escape(window);
        found = escaped.event;
        used = escaped.length;
      }
      bits.skip(used);
      window <<= used;
      position += found.run;
      if (position >= kBlockCoefficients) return fail();
      block[scan[position++]] = static_cast<int16_t>(found.level);
      if (!found.last) continue;
      // An escape may leave fewer bits than kPairWindowBits.
      window = bits.window();
      break;
    }
    const int first = position + static_cast<int>(entry >> 24 & EventPair::kMaxRun);
    const int second = first + static_cast<int>(entry >> 28);
    if (second >= kBlockCoefficients) return fail();
    block[scan[second]] = static_cast<int8_t>(entry >> 16);
    block[scan[first]] = static_cast<int8_t>(entry >> 8);
    position = second + 1;
    if (entry & EventPair::kLast) break;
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
