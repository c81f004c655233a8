// Syntax elements under CAVLC (ITU-T H.264, 9.1 and 9.2).
#include <algorithm>
#include <cstring>
#include <span>

#include "common/code_table.hpp"
#include "vdec/h264/cavlc_tables.hpp"
#include "vdec/h264/macroblock_layer.hpp"

namespace kpix::h264 {
namespace {

// The codes of one text; a code's value is its place in it.
template <const auto& Texts, size_t Index>
constexpr auto kCodes = [] {
  std::array<Code, std::count(Texts[Index].begin(), Texts[Index].end(), ' ') + 1> codes{};
  uint32_t value = 0;
  for (const char digit : Texts[Index]) {
    if (digit == ' ') {
      ++value;
    } else {
      codes[value] = {codes[value].bits * 2 + (digit == '1'), static_cast<uint8_t>(codes[value].length + 1),
                      value};
    }
  }
  return codes;
}();

// With the values TotalCoeff * 4 + TrailingOnes.
template <size_t Index>
constexpr auto kTokenCodes = [] {
  auto codes = kCodes<kCoeffTokenCodes, Index>;
  uint32_t total = 0, ones = 0;
  for (Code& code : codes) {
    code.value = total * 4 + ones;
    if (ones++ == std::min(total, 3u)) {
      ++total;
      ones = 0;
    }
  }
  return codes;
}();

template <const auto& Texts, int RootBits, size_t... Index>
constexpr auto entries_of(std::index_sequence<Index...>) {
  return std::array{kCodeTable<kCodes<Texts, Index>, RootBits>.entries...};
}

template <const auto& Texts, int RootBits>
constexpr auto kEntriesOf = entries_of<Texts, RootBits>(std::make_index_sequence<std::size(Texts)>());

// The texts are for the counts from 1 on.
template <const auto& Texts, int RootBits>
constexpr CodeTable<> codes_for(int count) {
  return {kEntriesOf<Texts, RootBits>[count - 1], RootBits};
}

constexpr int kTokenBits = 8, kTotalZerosBits = 6, kShortCodeBits = 3;
constexpr const uint16_t* kTokenEntries[] = {
    kCodeTable<kTokenCodes<0>, kTokenBits>.entries, kCodeTable<kTokenCodes<1>, kTokenBits>.entries,
    kCodeTable<kTokenCodes<2>, kTokenBits>.entries, kCodeTable<kTokenCodes<3>, kTokenBits>.entries,
    kCodeTable<kTokenCodes<4>, kTokenBits>.entries};
constexpr const uint16_t* kChromaDcTokens = kTokenEntries[4];

// 9.2.1, by the sum of the two neighbours' counts: the table itself, so that a token waits for one load less.
constexpr auto kTokensOfSum = [] {
  std::array<const uint16_t*, 2 * Border::kAbsentCount + 1> table{};
  for (int sum = 0; sum < std::ssize(table); ++sum) {
    const int nc = sum < Border::kAbsentCount ? (sum + 1) / 2 : sum % Border::kAbsentCount;
    table[sum] = kTokenEntries[(nc >= 2) + (nc >= 4) + (nc >= 8)];
  }
  return table;
}();

// run_before by zerosLeft and the next three bits, in one table so that a run waits for a single load. With
// no zeros left it reads nothing.
struct Run {
  uint8_t length, zeros_left;
};
constexpr uint8_t kLongRun = 0xFF;
constexpr int kManyZeros = 7;

constexpr auto kShortRuns = [] {
  std::array<Run, 16 << kShortCodeBits> table{};
  for (uint32_t i = 1 << kShortCodeBits; i < table.size(); ++i) {
    const int zeros = static_cast<int>(i >> kShortCodeBits);
    const CodeTable<> codes = codes_for<kRunBeforeCodes, kShortCodeBits>(std::min(zeros, kManyZeros));
    const auto [run, length] = codes.match(i << (32 - kShortCodeBits));
    table[i] = {run == kNoCode ? kLongRun : static_cast<uint8_t>(length), static_cast<uint8_t>(zeros - run)};
  }
  return table;
}();

// Two runs in one load, by zerosLeft and the next six bits: the length of both codes, or kLongRun when either
// is longer than three bits, and the zeros left after each. Four bytes, so that the address of the next pair
// takes the zeros left with a scaled index rather than a multiplication by 3 and an addition.
struct alignas(4) RunPair {
  uint8_t length, zeros_after_first, zeros_left;
};
constexpr int kPairBits = 2 * kShortCodeBits;

constexpr auto kRunPairs = [] {
  std::array<RunPair, 16 << kPairBits> table{};
  for (uint32_t i = 0; i < table.size(); ++i) {
    const uint32_t zeros = i >> kPairBits, next = i % (1 << kPairBits);
    const Run first = kShortRuns[(zeros << kShortCodeBits) + (next >> kShortCodeBits)];
    if (first.length == kLongRun) {
      table[i].length = kLongRun;
      continue;
    }
    const uint32_t after = ((next << first.length) % (1 << kPairBits)) >> kShortCodeBits;
    const Run second = kShortRuns[(uint32_t{first.zeros_left} << kShortCodeBits) + after];
    table[i] = {second.length == kLongRun ? kLongRun : static_cast<uint8_t>(first.length + second.length),
                first.zeros_left, second.zeros_left};
  }
  return table;
}();

// The codes of each text, in arrays of one size; codes of length 0 fill the rest.
constexpr size_t kMostCodes = 16;

template <const auto& Texts, size_t... Index>
constexpr auto code_lists_of(std::index_sequence<Index...>) {
  std::array<std::array<Code, kMostCodes>, sizeof...(Index)> lists{};
  ((std::copy(kCodes<Texts, Index>.begin(), kCodes<Texts, Index>.end(), lists[Index].begin())), ...);
  return lists;
}

template <const auto& Texts>
constexpr auto kCodeLists = code_lists_of<Texts>(std::make_index_sequence<std::size(Texts)>());

// The code at the top of `next_bits`, as {value, length}; {kNoCode, 0} when there is none.
constexpr std::pair<int, int> find_code(const std::array<Code, kMostCodes>& codes, uint32_t next_bits) {
  for (const Code& code : codes) {
    if (code.length != 0 && next_bits >> (32 - code.length) == code.bits) {
      return {static_cast<int>(code.value), code.length};
    }
  }
  return {kNoCode, 0};
}

// With TotalCoeff at most 4, total_zeros and all runs of a 4x4 block mostly fit in the next kJointBits: this
// gives where each level goes from one load, by TotalCoeff and those bits, with no branch on the runs. An
// entry holds the length of all codes in 4 bits and above them each level's place in 4 bits, the first
// level's lowest; 0 stands for codes that do not fit or are not valid, left to the code-by-code path.
constexpr int kJointBits = 10, kJointMost = 4;
// Chroma DC has total_zeros codes of its own, and all its codes behind the levels take at most 4 bits.
constexpr int kChromaDcJointBits = 4;

template <const auto& TotalZeros, int Bits, int Most>
constexpr auto joint_runs() {
  std::array<std::array<uint32_t, 1 << Bits>, Most> table{};
  for (int total = 1; total <= Most; ++total) {
    for (uint32_t bits = 0; bits < table[0].size(); ++bits) {
      const uint32_t next = bits << (32 - Bits);
      auto [zeros, length] = find_code(kCodeLists<TotalZeros>[total - 1], next);
      uint32_t places = 0;
      for (int i = 0; i < total && zeros != kNoCode; ++i) {
        const int below = total - 1 - i;
        places |= static_cast<uint32_t>(below + zeros) << 4 * i;
        if (below == 0 || zeros == 0) continue;
        const auto [run, run_length] =
            find_code(kCodeLists<kRunBeforeCodes>[std::min(zeros, kManyZeros) - 1], next << length);
        zeros = run == kNoCode || run > zeros ? kNoCode : zeros - run;
        length += run_length;
      }
      if (zeros != kNoCode && length <= Bits) {
        table[total - 1][bits] = places << 4 | length;
      }
    }
  }
  return table;
}

constexpr auto kJointRuns = joint_runs<kTotalZerosCodes, kJointBits, kJointMost>();
constexpr auto kChromaDcJointRuns =
    joint_runs<kChromaDcTotalZerosCodes, kChromaDcJointBits, max_levels(kChromaDc) - 1>();

// The entry for TotalCoeff levels, below max_count, from the codes at the top of `next`.
template <class Word>
[[gnu::always_inline]] inline uint32_t joint_entry(unsigned total, int max_count, Word next) {
  constexpr int kWordBits = 8 * sizeof next;
  if (max_count == max_levels(kChromaDc)) {
    return kChromaDcJointRuns[total - 1][static_cast<uint32_t>(next >> (kWordBits - kChromaDcJointBits))];
  }
  return kJointRuns[total - 1][static_cast<uint32_t>(next >> (kWordBits - kJointBits))];
}

// A shift of 64 bits takes several instructions on a 32-bit processor, so there each code is read from 32
// bits of its own, of which 25 are the stream's; no code of a block is longer than 16 bits but for level
// codes, which have their own reader.
constexpr bool kNarrowWords = sizeof(size_t) < sizeof(uint64_t);

// The next bits of a reader in a register, so that a code does not wait for a load; with kNarrowWords, a
// view of the reader that holds nothing. Its counts are unsigned, so that the position takes them with no
// sign extension on its way to the next load.
class Window {
 public:
  // With the reader's next bits at the top of `next_bits`.
  Window(BitReader& reader, uint64_t next_bits) : reader_(reader), bits_(next_bits) {}

  BitReader& reader() { return reader_; }

  // Makes BitReader::kWindowBits available again.
  void refill() {
    if constexpr (!kNarrowWords) bits_ = ahead_ = reader_.window_in_room();
  }

  // Loads the stream from here on, for advance().
  void look_ahead() {
    if constexpr (!kNarrowWords) ahead_ = reader_.window_in_room();
  }

  // Skips a code of at most 20 bits, which began where the stream was last loaded, and loads it from the
  // end of the code for the next one. The window then comes from the earlier load, so that a code does not
  // wait for the load of its own bits; it holds at least 37 bits.
  void advance(unsigned count) {
    if constexpr (!kNarrowWords) bits_ = ahead_ << count;
    reader_.skip_to(reader_.position() + count);
    look_ahead();
  }

  // Takes the bits of the last load, after advance().
  void take_ahead() {
    if constexpr (!kNarrowWords) bits_ = ahead_;
  }

  // 1 to 32 bits; with kNarrowWords, only the first 25 are sure to be the stream's.
  uint32_t peek(int count) const {
    if constexpr (kNarrowWords) return reader_.window32() >> (32 - count);
    return static_cast<uint32_t>(bits_ >> (64 - count));
  }
  int leading_zeros() const { return __builtin_clzll(bits_ | 1); }

  void skip(unsigned count) {
    if constexpr (!kNarrowWords) bits_ <<= count;
    reader_.skip_to(reader_.position() + count);
  }

 private:
  BitReader& reader_;
  uint64_t bits_, ahead_ = 0;
};

constexpr int level_of(int code) { return ((code >> 1) ^ -(code & 1)) + (~code & 1); }

// 9.2.2.1 in full: levelCode, or kRefused.
[[gnu::always_inline]] inline int read_any_level_code(BitReader& bits, int suffix_length) {
  constexpr int kMaxPrefix = 25;
  const int prefix = std::countl_zero(bits.peek(32));
  if (prefix > kMaxPrefix) return kRefused;
  bits.skip(prefix + 1);
  const int suffix_size = prefix >= 15 ? prefix - 3 : prefix == 14 && suffix_length == 0 ? 4 : suffix_length;
  int code = (std::min(prefix, 15) << suffix_length) + static_cast<int>(bits.read(suffix_size));
  if (prefix >= 15 && suffix_length == 0) code += 15;
  if (prefix >= 16) code += (1 << (prefix - 3)) - 4096;
  return code;
}

// Takes a code of at most 20 bits through advance(), or leaves the window full; with kNarrowWords, 20 of 25
// bits of its own.
[[gnu::always_inline]] inline int read_level_code(Window& window, int suffix_length) {
  constexpr int kFirstEscape = 14;
  if constexpr (kNarrowWords) {
    BitReader& bits = window.reader();
    const uint32_t next = bits.window32();
    const int prefix = std::countl_zero(next | 1);
    if (prefix >= kFirstEscape) [[unlikely]] {
      return read_any_level_code(bits, suffix_length);
    }
    // At most 20 of the 25 bits.
    const int length = prefix + 1 + suffix_length;
    bits.skip(length);
    return static_cast<int>(next >> (32 - length)) + ((prefix - 1) << suffix_length);
  }
  const int prefix = window.leading_zeros();
  if (prefix >= kFirstEscape) [[unlikely]] {
    const int code = read_any_level_code(window.reader(), suffix_length);
    window.refill();
    return code;
  }
  const unsigned length = static_cast<unsigned>(prefix) + 1 + static_cast<unsigned>(suffix_length);
  const int code = static_cast<int>(window.peek(static_cast<int>(length))) + ((prefix - 1) << suffix_length);
  window.advance(length);
  return code;
}

// The trailing ones, by their count * 8 and the three bits behind the token: level i in byte i, and 0 beyond
// the count.
constexpr auto kTrailingOnes = [] {
  std::array<uint32_t, 4 << 3> table{};
  for (uint32_t ones = 1; ones < 4; ++ones) {
    for (uint32_t signs = 0; signs < 8; ++signs) {
      for (uint32_t i = 0; i < ones; ++i) {
        table[ones << 3 | signs] |= (signs >> (2 - i) & 1 ? 0xFFu : 1u) << 8 * i;
      }
    }
  }
  return table;
}();

constexpr int trailing_one(uint32_t ones, int i) { return static_cast<int8_t>(ones >> 8 * i); }

// 9.2.2, from the highest frequency down, in a window that holds the trailing ones' signs and 35 bits more.
// Leaves the first three levels 0 from TotalCoeff on, and the window full.
[[gnu::always_inline]] inline bool read_levels(Window& window, int total, int ones, int* levels) {
  constexpr int kMaxSuffixLength = 6;
  const uint32_t signs = kTrailingOnes[static_cast<uint32_t>(ones) << 3 | window.peek(3)];
  for (int i = 0; i < 3; ++i) levels[i] = trailing_one(signs, i);
  window.skip(static_cast<unsigned>(ones));
  if (ones == total) return true;

  // The window still holds at least 38 bits, enough for the first code.
  window.look_ahead();
  int code = read_level_code(window, total > 10 && ones < 3);
  int faults = code;
  code += ones < 3 ? 2 : 0;
  levels[ones] = level_of(code);
  int suffix_length = 1 + static_cast<int>(static_cast<uint32_t>(5 - code) >> 31);
  for (int i = ones + 1; i < total; ++i) {
    code = read_level_code(window, suffix_length);
    faults |= code;
    levels[i] = level_of(code);
    suffix_length += (code >= 3 << suffix_length) & (suffix_length < kMaxSuffixLength);
  }
  window.take_ahead();
  return faults >= 0;
}

// Lists the levels in the order they come.
struct LevelList {
  void put(size_t index, int level) const {
    levels[*count] = static_cast<int16_t>(level);
    positions[(*count)++] = static_cast<uint8_t>(index);
  }

  int16_t* levels;
  uint8_t* positions;
  int* count;
};

// Puts the levels where an entry of kJointRuns places them, TotalCoeff of them into a LevelList and
// kJointMost into a block; level(i) gives each, and 0 beyond TotalCoeff.
template <class Target, class Level>
[[gnu::always_inline]] inline void put_joint(Target target, uint32_t places, int total, Level level) {
  if constexpr (std::is_same_v<Target, LevelList>) {
    for (int i = 0; i < total; ++i) target.put(places >> 4 * i & 15, level(i));
  } else {
    // Each entry beyond TotalCoeff first puts a 0 in place 0, which the levels then overwrite or leave 0, so
    // that no branch waits for TotalCoeff.
#pragma GCC unroll 4
    for (int i = kJointMost - 1; i >= 0; --i) target.put(places >> 4 * i & 15, level(i));
  }
}

constexpr size_t kBadBlock = SIZE_MAX;

// 7.3.5.3.2 behind a coeff_token with levels, TotalCoeff of them at most max_count, in the bytes of `data`'s
// reader. The reader's position and next bits, those that the token left in its window, go in and out in
// registers, so that the caller's stores cannot make them wait: gives the position after the block, or
// kBadBlock.
template <class Target>
[[gnu::noinline]] size_t read_any_coded_block(size_t position, uint64_t next_bits, int token, int max_count,
                                              CavlcData& data, Target target) {
  const int total = token >> 2;
  int* __restrict const levels = data.levels;
  BitReader bits = data.bits;
  bits.skip_to(position);
  // The token took at most 16 bits of a full window, and the trailing ones take 3. With no other levels,
  // TotalCoeff is at most 3, and total_zeros and two runs fit in the rest; after other levels the window is
  // full again, and total_zeros and all runs together are shorter than a window.
  Window window(bits, next_bits);
  // The joint path below reads the first kJointMost levels, and those beyond TotalCoeff must be 0.
  std::fill_n(levels, kJointMost, 0);
  if (!read_levels(window, total, token & 3, levels)) return kBadBlock;
  if (total <= kJointMost && total < max_count) {
    const uint32_t joint = joint_entry(static_cast<unsigned>(total), max_count, window.peek(32));
    if (joint != 0) [[likely]] {
      const uint32_t places = joint >> 4;
      if ((places & 15) >= static_cast<uint32_t>(max_count)) return kBadBlock;
      window.skip(joint & 15);
      put_joint(target, places, total, [&](int i) { return levels[i]; });
      return bits.position();
    }
  }
  int zeros = 0;
  if (total < max_count) {
    zeros = max_count == max_levels(kChromaDc)
                ? codes_for<kChromaDcTotalZerosCodes, kShortCodeBits>(total).read(window)
                : codes_for<kTotalZerosCodes, kTotalZerosBits>(total).read(window);
    if (zeros < 0 || total + zeros > max_count) return kBadBlock;
  }
  size_t zeros_left = static_cast<size_t>(zeros);
  const int* level = levels;
  // Runs are taken two at a time, which halves the chain of loads from one to the next, while both are short.
  size_t below = static_cast<size_t>(total) - 1;
  for (; below > 1; below -= 2, level += 2) {
    const RunPair& pair = kRunPairs[(zeros_left << kPairBits) + window.peek(kPairBits)];
    if (pair.length == kLongRun) [[unlikely]] {
      break;
    }
    target.put(below + zeros_left, level[0]);
    target.put(below - 1 + pair.zeros_after_first, level[1]);
    window.skip(pair.length);
    zeros_left = pair.zeros_left;
  }
  for (; below > 0; --below) {
    target.put(below + zeros_left, *level++);
    const Run& run = kShortRuns[(zeros_left << kShortCodeBits) + window.peek(kShortCodeBits)];
    if (run.length != kLongRun) [[likely]] {
      window.skip(run.length);
      zeros_left = run.zeros_left;
    } else {
      const auto long_run = static_cast<size_t>(
          kCodeTable<kCodes<kRunBeforeCodes, kManyZeros - 1>, kShortCodeBits>.read(window));
      if (long_run > zeros_left) return kBadBlock;
      zeros_left -= long_run;
    }
  }
  target.put(zeros_left, *level);
  return bits.position();
}

// As read_any_coded_block. A block of trailing ones alone, as most chroma blocks and many luma ones are,
// takes its signs and its joint entry from the token's window, with no reader to set up and no registers to
// save. TotalCoeff is unsigned here, so that the table's index and the position take it with no sign
// extension.
template <class Target>
[[gnu::noinline]] size_t read_coded_block(size_t position, uint64_t next_bits, int token, int max_count,
                                          CavlcData& data, Target target) {
  const unsigned total = static_cast<unsigned>(token) >> 2;
  if (!std::is_same_v<Target, LevelList> && total == (static_cast<unsigned>(token) & 3)) {
    // The token took at most 16 bits of a full window; with kNarrowWords, the signs and the joint entry take
    // 13 of 25 bits of their own.
    const auto next = [&] {
      if constexpr (kNarrowWords) {
        BitReader bits = data.bits;
        bits.skip_to(position);
        return bits.window32();
      } else {
        return next_bits;
      }
    }();
    constexpr int kNextBits = 8 * sizeof next;
    const uint32_t joint = joint_entry(total, max_count, static_cast<decltype(next)>(next << total));
    if (joint != 0) [[likely]] {
      const uint32_t places = joint >> 4;
      if ((places & 15) >= static_cast<uint32_t>(max_count)) return kBadBlock;
      const uint32_t ones = kTrailingOnes[total << 3 | static_cast<uint32_t>(next >> (kNextBits - 3))];
      put_joint(target, places, static_cast<int>(total),
                [&](int i) { return i < 3 ? trailing_one(ones, i) : 0; });
      return position + static_cast<size_t>(total) + (joint & 15);
    }
  }
  return read_any_coded_block(position, next_bits, token, max_count, data, target);
}

// Gives TotalCoeff, or kRefused. `bits` has the bytes of `data`'s reader, of which kMostCavlcBlockBits / 8 +
// 9 may be loaded from the next one on.
template <class Target>
[[gnu::always_inline]] inline int read_block(BitReader& bits, const uint16_t* tokens, int max_count,
                                             Target target, CavlcData& data) {
  const uint64_t window = kNarrowWords ? uint64_t{bits.window32()} << 32 : bits.window_in_room();
  // The root level in place, from the top of the window: a token of up to kTokenBits bits, which most are,
  // waits for one shift and one load.
  const unsigned entry = tokens[window >> (64 - kTokenBits)];
  int token = static_cast<int>(entry >> CodeTable<>::kLengthBits);
  // Unsigned, so that the position takes it with no sign extension.
  unsigned length = entry & CodeTable<>::kLink;
  if (length == CodeTable<>::kLink) [[unlikely]] {
    const CodeTable<>::Match match =
        CodeTable<>{tokens, kTokenBits}.match(static_cast<uint32_t>(window >> 32));
    token = match.value;
    length = static_cast<unsigned>(match.length);
  }
  bits.skip_to(bits.position() + length);
  if (token == 0) return length == 0 ? kRefused : 0;
  const int total = token >> 2;
  if (token < 0 || total > max_count) return kRefused;
  const size_t end =
      read_coded_block(bits.position(), kNarrowWords ? 0 : window << length, token, max_count, data, target);
  if (end == kBadBlock) return kRefused;
  bits.skip_to(end);
  return total;
}

// An 8x8 block is sent as four lists, each with every fourth level. Two words, so that a block reader takes
// it in registers.
struct Quarter {
  void put(size_t index, int level) const { block->put(4 * index + first, level); }

  const Block<kLuma8x8>* block;
  size_t first;
};

class Cavlc {
 public:
  // Works on a copy of the decoder's reader, which stays in registers, and hands it back at the end.
  explicit Cavlc(k264td_handle& decoder) : home_(decoder.cavlc), bits_(in_room(decoder)) {}
  Cavlc(const Cavlc&) = delete;
  Cavlc& operator=(const Cavlc&) = delete;
  ~Cavlc() { home_.bits = bits_; }

  bool ok() const { return ok_; }

  uint32_t mb_type(const Border&, const Border&) { return bits_.ue(); }

  const uint8_t* pcm_samples() {
    const uint32_t alignment_bits = bits_.read(static_cast<int>(-bits_.position() % 8));
    return alignment_bits == 0 ? take_pcm_samples(bits_) : nullptr;
  }

  bool transform_8x8(const Border&, const Border&) { return bits_.flag(); }

  [[gnu::always_inline]] int block_mode(int predicted) {
    const auto code = static_cast<int>(kNarrowWords ? bits_.window32() >> 28 : bits_.peek(4));
    const int as_predicted = -(code >> 3);
    bits_.skip(4 - (as_predicted & 3));
    return (predicted & as_predicted) | ((code + (code >= predicted)) & ~as_predicted);
  }

  uint32_t chroma_mode(const Border&, const Border&) { return bits_.ue(); }

  int pattern(const Border&, const Border&) {
    const uint32_t code = bits_.ue();
    return code < std::size(kIntraPatterns) ? kIntraPatterns[code] : kRefused;
  }

  void no_qp_delta() {}
  int qp_delta() { return bits_.se(); }

  [[gnu::always_inline]] bool dc_block(Block<kLumaDc> target, int, const Border& left, const Border& above) {
    return block(target, left.counts[0], above.counts[0]);
  }

  [[gnu::always_inline]] bool dc_block(Block<kChromaDc> target, int, const Border&, const Border&) {
    return checked(read_block(bits_, kChromaDcTokens, max_levels(kChromaDc), target, home_));
  }

  template <Category Kind>
  [[gnu::always_inline]] int block(Block<Kind> target, int left_count, int above_count) {
    return checked(read_block(bits_, tokens(left_count, above_count), max_levels(Kind), target, home_));
  }

  [[gnu::always_inline]] void block_8x8(Block<kLuma8x8> target, uint8_t* left_counts, uint8_t* above_counts) {
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) {
      const Quarter quarter = {&target, i};
      left_counts[i / 2] = above_counts[i % 2] =
          checked(read_block(bits_, tokens(left_counts[i / 2], above_counts[i % 2]), 16, quarter, home_));
    }
  }

 private:
  // The decoder's reader with kCavlcReach bytes ahead that may be loaded.
  static const BitReader& in_room(k264td_handle& decoder) {
    BitReader& bits = decoder.cavlc.bits;
    CavlcRoom& room = decoder.cavlc_room;
    if (!kNarrowWords && bits.position() / 8 + kCavlcReach > room.bytes) [[unlikely]] {
      // The tail starts at the byte of the next bit and holds none of the data when that bit lies beyond
      // it; the room's base counts the bits before.
      const Bytes rest = bits.rest();
      std::memmove(room.tail, rest.data(), rest.size());
      std::fill(room.tail + rest.size(), std::end(room.tail), 0);
      room.bytes = std::size(room.tail);
      room.base += bits.position() / 8 * 8;
      const size_t position = bits.position() % 8;
      bits = BitReader(Bytes(room.tail, rest.size()));
      bits.skip_to(position);
    }
    return bits;
  }

  // Unsigned, so that the sum takes no sign extension on its way to the load.
  static const uint16_t* tokens(int left_count, int above_count) {
    return kTokensOfSum[static_cast<unsigned>(left_count) + static_cast<unsigned>(above_count)];
  }

  int checked(int count) {
    if (count >= 0) [[likely]] {
      return count;
    }
    ok_ = false;
    return 0;
  }

  CavlcData& home_;
  BitReader bits_;
  bool ok_ = true;
};

bool is_ready(const k264td_handle& decoder) {
  return decoder.at_macroblock && !decoder.pps->entropy_coding_mode_flag;
}

}  // namespace
}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

int k264td_vld_mb(k264td_handle* instance, k264td_mb_ctx* mb, int*) {
  if (!is_ready(*instance)) return kRefused;
  // Both halves in one layer, whose reader stays in registers from one to the other and goes home at the end.
  if (MacroblockLayer<Cavlc> layer(*instance, *mb); const int has_residual = layer.read_head()) {
    if (has_residual < 0) return kRefused;
    layer.read_residual();
    if (!layer.entropy().ok()) return kRefused;
  }
  const size_t position = instance->cavlc_room.base + instance->cavlc.bits.position();
  return position > instance->stop_bit ? kRefused : position < instance->stop_bit;
}

int k264td_vld_mb_head(k264td_handle* instance, k264td_mb_ctx* mb) {
  return is_ready(*instance) ? MacroblockLayer<Cavlc>(*instance, *mb).read_head() : kRefused;
}

int k264td_vld_mb_coef(k264td_handle* instance, k264td_mb_ctx* mb) {
  if (!is_ready(*instance)) return kRefused;
  MacroblockLayer<Cavlc> layer(*instance, *mb);
  layer.read_residual();
  return result_of(layer.entropy().ok());
}

int k264td_vld_cavlc(kcmn_bsr* r, int max_coeff, int table, int16_t* levels, uint8_t* runs) {
  if (table > 3 || max_coeff > 16) return kRefused;
  // The block's reader loads up to 8 bytes from any bit that the block reaches; those beyond the first 112
  // read as 0, as a reader's bits beyond its data do.
  uint8_t longest_block[kMostCavlcBlockBits / 8 + 9] = {};
  kcmn_bsr ahead = *r;
  for (uint8_t& byte : std::span(longest_block).first(112)) byte = BsrBits(&ahead).read(8);

  CavlcData block = {BitReader(longest_block), {}};
  BitReader& bits = block.bits;
  int count = 0;
  if (read_block(bits, table < 0 ? kChromaDcTokens : kTokenEntries[table], max_coeff,
                 LevelList{levels, runs, &count}, block) < 0) {
    return kRefused;
  }
  for (int i = 0; i + 1 < count; ++i) runs[i] -= runs[i + 1] + 1;
  return kcmn_bsr_skip(r, static_cast<int>(bits.position())) < 0 ? kRefused : count;
}
