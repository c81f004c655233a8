// The bit reader, over memory and a record that a C caller holds.
#include "parsers/flv/kflvd_tools.h"
#include "parsers/support/read_buffer.hpp"

using namespace kpix;

namespace {

constexpr int kMaxCount = 32;

// Starts at the whole byte `cur`; bits_of then passes the `bit` bits of it that were already read.
std::span<uint8_t> unread(const kflvd_bs& bs) { return {bs.cur, bs.start + bs.length}; }

BitReader bits_of(const kflvd_bs& bs) {
  BitReader bits(unread(bs));
  bits.skip(bs.bit);
  return bits;
}

void move_to(kflvd_bs& bs, BitReader bits) {
  // A read past the end leaves the record at the end of its data, so later reads find nothing
  // more.
  if (!bits.ok()) bits.seek(bits.bytes().size() * 8);
  read_buffer::move_to(bs, bits);
}

// The record holds the state between calls: a BitReader is made from it, `read` advances that, and
// its position is stored back.
template <class Read>
auto consume(kflvd_bs& bs, Read read) {
  BitReader bits = bits_of(bs);
  const auto value = read(bits);
  move_to(bs, bits);
  return value;
}

void set_length(kflvd_bs& bs, int length) {
  bs.length = length;
  // `last` depends on `length`, so both change together here; it is null for empty data.
  bs.last = length > 0 ? bs.start + length - 1 : nullptr;
}

}  // namespace

void kflvd_bs_init(kflvd_bs* bs, void* data, int length, int clear) {
  // Without `clear`, fields not set below keep their values, such as the running total in
  // escapes_removed.
  if (clear) *bs = {};
  bs->cur = bs->start = static_cast<uint8_t*>(data);
  bs->bit = bs->write_position = bs->bytes_written = 0;
  set_length(*bs, data ? std::max(length, 0) : 0);
}

uint32_t kflvd_bs_read(kflvd_bs* bs, int count) {
  return consume(*bs, [&](BitReader& bits) { return bits.read(std::clamp(count, 0, kMaxCount)); });
}

uint32_t kflvd_bs_read1(kflvd_bs* bs) { return kflvd_bs_read(bs, 1); }
void kflvd_bs_read1_skip(kflvd_bs* bs) { kflvd_bs_skip(bs, 1); }

void kflvd_bs_skip(kflvd_bs* bs, int count) {
  BitReader bits = bits_of(*bs);
  // Added in 64 bits, so a large count cannot wrap back into the data. A negative count moves
  // nothing.
  bits.seek(uint64_t{bits.position()} + std::max(count, 0));
  move_to(*bs, bits);
}

int32_t kflvd_bs_peek(const kflvd_bs* bs, int count) {
  int peeked = 0;
  const uint32_t value = kflvd_bs_peek_max(bs, count, &peeked);
  // kflvd_bs_peek_max cuts the count to the bits left and to 0 to 32, so a difference means that
  // the request could not be met in full.
  return peeked == count ? static_cast<int32_t>(value) : KFLVD_ERR_FAIL;
}

uint32_t kflvd_bs_peek_max(const kflvd_bs* bs, int count, int* peeked) {
  const BitReader bits = bits_of(*bs);
  count = std::clamp(std::min(count, static_cast<int>(bits.bits_left())), 0, kMaxCount);
  set_optional(peeked, count);
  return bits.peek(count);
}

int kflvd_bs_peek_clz(const kflvd_bs* bs) {
  int zeros = 0;
  for (BitReader bits = bits_of(*bs); bits.bits_left() > 0 && !bits.flag();) ++zeros;
  return zeros;
}

int kflvd_bs_clz_in_code(uint32_t value) { return std::countl_zero(value); }

uint32_t kflvd_bs_read_ue(kflvd_bs* bs) {
  return consume(*bs, [](BitReader& bits) { return bits.ue(); });
}

int32_t kflvd_bs_read_se(kflvd_bs* bs) {
  return consume(*bs, [](BitReader& bits) { return bits.se(); });
}

uint32_t kflvd_bs_read_te(kflvd_bs* bs, int range) {
  // With a range of 1 the value is one inverted bit, so a 1 bit reads as 0. With a range of 0 or
  // less no bit is consumed.
  return range > 1 ? kflvd_bs_read_ue(bs) : range == 1 ? 1 - kflvd_bs_read1(bs) : 0;
}

// The last 1 bit is the stop bit.
int kflvd_bs_is_more_rbsp_data(const kflvd_bs* bs) {
  Bytes bytes = unread(*bs);
  while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);
  // With trailing zero bytes gone, the last byte holds the stop bit. In 10110000 it is bit 3 from
  // the top (7 - 4), so there is more data at bits 0 to 2 and none from 3 on.
  return bytes.size() > 1 || (!bytes.empty() && bs->bit < 7 - std::countr_zero(bytes.back()));
}

int kflvd_bs_read_rbsp_trailing_bits(kflvd_bs* bs) {
  // Takes the rest of the byte, or a whole byte when aligned. At bit 3 five bits remain and must
  // be 10000, which is 1 << 4. They are consumed even if they do not match.
  const int count = 8 - bs->bit;
  return kflvd_bs_read(bs, count) == 1u << (count - 1) ? 0 : KFLVD_ERR_FAIL;
}

int kflvd_bs_annexb_to_ebsp(kflvd_bs* bs) {
  const Bytes bytes = unread(*bs);
  const size_t at = find_start_code(bytes);
  if (at == bytes.size()) return KFLVD_ERR_FAIL;
  // Three bytes is the start code 00 00 01; a longer form only has more zeros in front. When none
  // is found, the position stays.
  bs->cur += at + 3;
  bs->bit = 0;
  return 0;
}

int kflvd_bs_ebsp_to_rbsp(kflvd_bs* bs) {
  const std::span<uint8_t> bytes = unread(*bs);
  // Unescapes in place from `cur` on, so the caller's buffer changes: 00 00 03 01 becomes 00 00 01
  // and the length drops by 1. Call it once per unit, as a second pass could take real data for
  // escapes.
  const auto removed = static_cast<int>(bytes.size() - unescape(bytes, bytes).size());
  bs->escapes_removed += removed;
  set_length(*bs, bs->length - removed);
  return 0;
}

int kflvd_bs_write(kflvd_bs* bs, uint32_t value, int count) {
  const int room = saturate<int>(int64_t{bs->length} * 8) - bs->write_position;
  // Checked before the first bit goes out, so a failed call writes nothing.
  if (count < 0 || count > kMaxCount || count > room) return KFLVD_ERR_FAIL;
  for (; count > 0; ++bs->write_position) {
    uint8_t& byte = bs->start[bs->write_position / 8];
    // A byte is cleared when its first bit is written, and counted from then on: 9 bits make 2
    // bytes. Writing 5 in 3 bits to an empty buffer gives 0xA0. The reading position in `cur` and
    // `bit` is not involved.
    if (bs->write_position % 8 == 0) {
      byte = 0;
      ++bs->bytes_written;
    }
    byte |= (value >> --count & 1) << (7 - bs->write_position % 8);
  }
  return 0;
}

// Takes the lowest bit of `value`, so 2 writes a 0.
int kflvd_bs_write1(kflvd_bs* bs, uint32_t value) { return kflvd_bs_write(bs, value, 1); }
int kflvd_bs_bytes_written(const kflvd_bs* bs) { return bs->bytes_written; }
int kflvd_bs_bits_written(const kflvd_bs* bs) { return bs->write_position; }
