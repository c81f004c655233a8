// NAL units in a byte stream (ITU-T H.264, 7.3.1 and annex B), and the codes that all headers use.
#include "vdec/h264/decoder.hpp"
#include "vdec/support/vectors.hpp"

namespace kpix::h264 {
namespace {

constexpr int kStartCodeSize = 3;

// 00 00 00 and 00 00 01 occur in no unit.
bool ends_unit(Bytes data) { return data.size() >= 3 && data[0] == 0 && data[1] == 0 && data[2] <= 1; }

Bytes without_trailing_zeros(Bytes data) {
  while (!data.empty() && data.back() == 0) data = data.first(data.size() - 1);
  return data;
}

// The offset of the first two zero bytes at or after `at`, or the size.
size_t find_zero_pair(Bytes data, size_t at) {
  // ORs each byte with the one after it, so a lane is zero just where a zero pair starts.
  const auto pairs = [&](size_t from) { return load16(&data[from]) | load16(&data[from + 1]); };
  // Two loads test 32 starting offsets and read up to data[at + 32], hence the strict bound.
  while (at + 32 < data.size() && hn::AllFalse(kU8, hn::Min(pairs(at), pairs(at + 16)) == hn::Zero(kU8))) {
    at += 32;
  }
  // Finds the exact offset inside the block that stopped the loop above, and scans the tail.
  for (; at + 1 < data.size(); ++at) {
    if ((data[at] | data[at + 1]) == 0) return at;
  }
  return data.size();
}

Bytes unread(const kcmn_bsr& reader) {
  return bytes_of(reader.cur, reader.len > 0 ? static_cast<int>(reader.last + 1 - reader.cur) : 0);
}

}  // namespace

// What is kept moves only towards the start, and only over bytes that the search has passed.
Unit extract_unit(Bytes data, uint8_t* writable, Array<uint8_t>& scratch) {
  uint8_t* kept = nullptr;
  size_t kept_size = 0, copied = 0;
  // Appends the input from `copied` up to `end`. The ranges may overlap when `writable` is the
  // input itself, hence memmove.
  const auto keep = [&](size_t end) {
    const uint8_t* from = data.data() + copied;
    if (kept + kept_size != from) std::memmove(kept + kept_size, from, end - copied);
    kept_size += end - copied;
  };
  size_t at = find_zero_pair(data, 0);
  // Stepping by 3 misses no pair: the third byte is at least 2 here, so none can start on it or
  // just before it.
  for (; at + 2 < data.size() && !ends_unit(data.subspan(at)); at = find_zero_pair(data, at + 3)) {
    if (data[at + 2] != kEmulationPrevention) continue;
    if (!kept && !writable && !scratch.resize_for_overwrite(data.size())) return {};
    if (!kept) kept = writable ? writable : scratch.data();
    // In 00 00 03 01 both zeros are kept, the 03 is dropped and copying resumes at the 01.
    keep(at + 2);
    copied = at + 3;
  }
  // With nothing to remove, the unit is a view of the input and no byte is copied.
  if (!kept) return {at, without_trailing_zeros(data.first(at))};
  keep(at);
  return {at, without_trailing_zeros(bytes_of(kept, kept_size))};
}

KPIX_ROAD_ENTRY(h264_unit, extract_unit);

}  // namespace kpix::h264

using namespace kpix;
using namespace kpix::h264;

int k264td_bs_flush(kcmn_bsr* r, int nbytes) {
  r->bit_buf = 0;
  r->bit_count = 0;
  while (r->bit_count < 8 * std::min(nbytes, 4) && !unread(*r).empty()) {
    if (ends_unit(unread(*r))) {
      // Leaves unread() empty, so later calls stop here too.
      r->last = r->cur - 1;
      break;
    }
    take_unescaped_byte(*r);
  }
  return result_of(r->bit_count > 0);
}

int k264td_bs_remove_trailing_zero_byte(kcmn_bsr* r) {
  for (; r->len > 0 && *r->last == 0; --r->len) --r->last;
  return 0;
}

int k264td_bs_annexb_to_ebsp(kcmn_bsr* r) {
  const Bytes data = bytes_of(r->start, r->len);
  const size_t unit = find_start_code(data) + kStartCodeSize;
  if (unit >= data.size()) return kRefused;
  r->cur = &data[unit];
  return 0;
}
KPIX_ROAD_ENTRY(h264_start_code, k264td_bs_annexb_to_ebsp);

uint32_t k264td_bs_read_ue(kcmn_bsr* r) { return BsrBits(r).ue(); }

int32_t k264td_bs_read_se(kcmn_bsr* r) { return BsrBits(r).se(); }

uint32_t k264td_bs_read_te(kcmn_bsr* r, int range) {
  if (range < 1) return 0;
  // With range 1 the value is one inverted bit: 1 gives 0, and 0 gives 1.
  return range == 1 ? !BsrBits(r).flag() : k264td_bs_read_ue(r);
}

int k264td_bs_is_more_rbsp_data(kcmn_bsr* r) {
  kcmn_bsr ahead = *r;
  const int bit = kcmn_bsr_read1(&ahead);
  if (bit < 0) return 0;
  // A 1 is the stop bit only if nothing but zeros follows in its byte and no further byte can be
  // had: 1000 at the end gives 0, 1010 gives 1.
  return bit == 0 || ahead.bit_buf != 0 || ahead.bit_count >= 8 || ahead.refill(&ahead, 1) == 0;
}

int k264td_bs_read_rbsp_trailing_bits(kcmn_bsr* r) {
  if (kcmn_bsr_read1(r) != 1) return kRefused;
  while (r->bit_count % 8 != 0) {
    // A failed read is refused as well, since it is not 0.
    if (kcmn_bsr_read1(r) != 0) return kRefused;
  }
  return 0;
}
