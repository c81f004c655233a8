// Passing one channel's part of a raw data block: ISO/IEC 14496-3, 4.4.2.7.
#pragma once

#include "common/bit_reader.hpp"
#include "parsers/aac/tables.hpp"

namespace kpix::aac {

// The operations give 0 or a kaacd_err. Bits that run out show in the reader.
class ChannelStream {
 public:
  ChannelStream(BitReader& bits, const RateLayout& rate) : bits_(bits), rate_(rate) {}

  int ics_info();
  // With a common window, ics_info() has run before.
  int individual_channel_stream(bool common_window);

  // Over all window groups.
  int bands() const { return groups_ * max_sfb_; }
  int bands_with_a_book() const;

 private:
  static constexpr int kShortWindows = 8;
  static constexpr int kMaxBands = kShortWindows * 15;

  enum Sequence { kOnlyLong, kLongStart, kEightShort, kLongStop };

  bool is_short() const { return sequence_ == kEightShort; }
  std::span<const uint16_t> offsets() const { return is_short() ? rate_.short_offsets : rate_.long_offsets; }

  void windowing_info(uint32_t grouping);
  bool section_data();
  void scale_factor_data();
  bool pulse_data();
  void tns_data();
  void gain_control_data();
  bool spectral_data();

  BitReader& bits_;
  const RateLayout& rate_;
  Sequence sequence_ = kOnlyLong;
  int max_sfb_ = 0;
  int groups_ = 0;
  uint8_t group_windows_[kShortWindows] = {};
  uint8_t books_[kMaxBands] = {};  // group by group
};

}  // namespace kpix::aac
