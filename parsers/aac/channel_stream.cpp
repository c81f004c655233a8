/*
 * Steps through one channel's stream to find where it ends, keeping the window grouping and the
 * codebook of each band but no sample values. ics_info() sets up the window state that later parts
 * depend on, and section_data() fills books_, which tells the scale factor and spectral parts how
 * many codes to read. For a pair with a common window, the caller runs ics_info() once and both
 * streams reuse its result.
 */
#include "parsers/aac/channel_stream.hpp"

#include <utility>

#include "parsers/aac/kaacfd_tools.h"

namespace kpix::aac {
namespace {

enum Book { kSilentBook = 0, kFirstPairBook = 5, kReservedBook = 12, kNoiseBook = 13 };

// 4.6.3.3: N ones, a zero, and N + 4 bits.
bool get_escape(BitReader& bits) {
  constexpr int kLongestPrefix = 8;
  // The whole escape is 2N + 5 bits: 5 for no leading ones, 11 for three. It is skipped before the
  // prefix is judged, as the caller gives up on a false result.
  const int ones = std::countl_one(bits.peek(32));
  bits.skip(2 * ones + 5);
  return ones <= kLongestPrefix;
}

}  // namespace

int ChannelStream::ics_info() {
  bits_.skip(1);  // reserved
  sequence_ = static_cast<Sequence>(bits_.read(2));
  bits_.skip(1);  // window_shape
  max_sfb_ = static_cast<int>(bits_.read(is_short() ? 4 : 6));
  // The seven grouping bits exist only for short windows; long ones pass 0 and get one group of
  // one window.
  windowing_info(is_short() ? bits_.read(kShortWindows - 1) : 0);
  if (!is_short() && bits_.flag()) {  // predictor_data_present
    if (bits_.flag()) bits_.skip(5);  // predictor_reset_group_number
    bits_.skip(std::min(max_sfb_, rate_.prediction_bands));
  }
  // spectral_data() reads offset[max_sfb_], so that index has to exist in the table.
  return max_sfb_ < std::ssize(offsets()) ? 0 : KAACD_ERR_UNSUPPORTED;
}

// A set bit joins its window to the group of the one before.
void ChannelStream::windowing_info(uint32_t grouping) {
  groups_ = 1;
  group_windows_[0] = 1;
  // The highest bit belongs to the second window. The bits 1101111 make a group of three windows
  // and one of five.
  for (int bit = kShortWindows - 2; is_short() && bit >= 0; --bit) {
    if (!(grouping >> bit & 1)) group_windows_[groups_++] = 0;
    ++group_windows_[groups_ - 1];
  }
}

int ChannelStream::individual_channel_stream(bool common_window) {
  bits_.skip(8);  // global_gain
  if (const int result = common_window ? 0 : ics_info(); result != 0) return result;
  if (!section_data()) return KAACD_ERR_MALFORMED;
  scale_factor_data();
  if (bits_.flag() && !pulse_data()) return KAACD_ERR_MALFORMED;
  if (bits_.flag()) tns_data();
  if (bits_.flag()) gain_control_data();
  return spectral_data() ? 0 : KAACD_ERR_MALFORMED;
}

int ChannelStream::bands_with_a_book() const {
  return bands() - static_cast<int>(std::count(books_, books_ + bands(), kSilentBook));
}

bool ChannelStream::section_data() {
  const int width = is_short() ? 3 : 5;
  const int escape = (1 << width) - 1;
  // Books are stored group after group, max_sfb_ to each, which is how spectral_data() indexes
  // them.
  uint8_t* band = books_;
  for (int group = 0; group < groups_; ++group) {
    for (int left = max_sfb_; left > 0;) {
      const auto book = static_cast<uint8_t>(bits_.read(4));
      int length = 0;
      // A step of all ones continues the length: for long windows 31 and then 4 make 35 bands.
      for (int step = escape; step == escape && length <= left; length += step) {
        step = static_cast<int>(bits_.read(width));
      }
      // The length check keeps the fill within the group's bands. A section may have length 0 and
      // make no progress, so the reader's state is what ends the loop on exhausted input.
      if (book == kReservedBook || length > left || !bits_.ok()) return false;
      band = std::fill_n(band, length, book);
      left -= length;
    }
  }
  return true;
}

void ChannelStream::scale_factor_data() {
  bool first_noise = true;
  for (const uint8_t book : std::span(books_, bands())) {
    // The first noise band carries nine plain bits; later ones use a Huffman code like other
    // bands.
    if (book == kNoiseBook && std::exchange(first_noise, false)) {
      bits_.skip(9);
    } else if (book != kSilentBook) {
      kScaleFactors.read(bits_);
    }
  }
}

bool ChannelStream::pulse_data() {
  const int pulses = static_cast<int>(bits_.read(2)) + 1;
  bits_.skip(6 + 9 * pulses);  // the first band; an offset and an amplitude each
  // Pulses are refused with short windows.
  return !is_short();
}

void ChannelStream::tns_data() {
  for (int window = 0; window < (is_short() ? kShortWindows : 1); ++window) {
    uint32_t filters = bits_.read(is_short() ? 1 : 2);
    // The resolution bit is present only when the window has a filter.
    const int resolution = filters ? 3 + bits_.flag() : 0;
    for (; filters > 0; --filters) {
      bits_.skip(is_short() ? 4 : 6);  // length
      const int order = static_cast<int>(bits_.read(is_short() ? 3 : 5));
      if (order == 0) continue;
      bits_.skip(1);  // direction
      // A set flag shortens each coefficient by one bit: order 5 at resolution 4 then takes 15
      // bits.
      bits_.skip(order * (resolution - bits_.flag()));
    }
  }
}

void ChannelStream::gain_control_data() {
  // The width of a location, by window sequence and window.
  constexpr uint8_t kLocationBits[][kShortWindows] = {{5}, {4, 2}, {2, 2, 2, 2, 2, 2, 2, 2}, {4, 5}};
  constexpr int kLevelBits = 4;
  for (uint32_t band = bits_.read(2); band > 0; --band) {
    for (const int width : kLocationBits[sequence_]) {
      // Zero widths are the table's padding for windows that the sequence lacks, and no count is
      // read for them.
      if (width) bits_.skip(static_cast<int>(bits_.read(3)) * (kLevelBits + width));
    }
  }
}

bool ChannelStream::spectral_data() {
  const std::span<const uint16_t> offset = offsets();
  // Reading goes through a local copy, so bits_ moves on only if the whole spectrum parses.
  BitReader bits = bits_;
  for (int group = 0; group < groups_; ++group) {
    for (int band = 0; band < max_sfb_; ++band) {
      const int book = books_[group * max_sfb_ + band];
      // Silent bands and books past the last spectral one have no spectral codes.
      if (book == kSilentBook || book > kLastSpectrumBook) continue;
      const CodeTable<> codes = kSpectrumBooks[book - 1];
      const int lines = (offset[band + 1] - offset[band]) * group_windows_[group];
      // Books below 5 code four lines to a word and the others two, so 16 lines take 4 or 8 words.
      for (int words = lines / (book < kFirstPairBook ? 4 : 2); words > 0; --words) {
        int following = codes.read(bits);
        // The decoded value packs two counts: the remainder is the plain bits after the code, and
        // each whole kEscapeUnit is one escape sequence after those.
        bits.skip(following % kEscapeUnit);
        for (; following >= kEscapeUnit; following -= kEscapeUnit) {
          if (!get_escape(bits)) return false;
        }
      }
    }
  }
  bits_ = bits;
  return true;
}

}  // namespace kpix::aac
