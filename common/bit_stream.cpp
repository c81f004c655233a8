/*
 * Reads bit fields from memory through a 32-bit cache held in the caller's record, and packs bit
 * fields into bytes for writing. The plain readers keep the next bit in bit 31 of the cache and
 * the `le` readers keep it in bit 0, so a record has to stay with one family and a refill of the
 * same order. A refill replaces the cache instead of adding to it, so the readers save or count
 * off the held bits before they call it. An init function must run first, as it sets the bounds
 * and the callback.
 */
#include <algorithm>
#include <bit>

#include "common/kcmn_bits.h"

namespace {

constexpr int kFailed = -1;
constexpr int kCacheBytes = 4;

// A count of 32 or more shifts everything out.
uint32_t shift_left(uint32_t value, int count) {
  // The cast turns a negative count into a huge one, so that gives 0 too; shifting by either
  // directly would be undefined.
  return static_cast<unsigned>(count) < 32 ? value << count : 0;
}
uint32_t shift_right(uint32_t value, int count) {
  return static_cast<unsigned>(count) < 32 ? value >> count : 0;
}

// A count below 0, left by a read beyond the end, is an empty cache.
int cached_bits(const kcmn_bsr* r) { return std::max(r->bit_count, 0); }

ptrdiff_t bytes_left(const kcmn_bsr* r) { return r->len > 0 ? r->last + 1 - r->cur : 0; }

void drop(kcmn_bsr* r, int count) {
  r->bit_buf = shift_left(r->bit_buf, count);
  r->bit_count -= count;
}

// Byte i goes to bit `first_shift + i * step` of the cache.
int load_cache(kcmn_bsr* r, int nbytes, int first_shift, int step) {
  const int count =
      static_cast<int>(std::clamp<ptrdiff_t>(std::min<ptrdiff_t>(nbytes, bytes_left(r)), 0, kCacheBytes));
  r->bit_buf = 0;
  r->bit_count = 8 * count;
  for (int i = 0; i < count; ++i) r->bit_buf |= uint32_t{*r->cur++} << (first_shift + i * step);
  return count > 0 ? 0 : kFailed;
}

// Drops n bits; 0, or the refill's error. Data that ends inside them leaves a negative count.
int skip_bits(kcmn_bsr* r, int n) {
  // The first refill is tried even with no bytes left, so that its error reaches the caller; later
  // ones run only while data remains.
  for (bool refilled = false; cached_bits(r) < n && (!refilled || bytes_left(r) > 0); refilled = true) {
    n -= cached_bits(r);
    if (const int result = r->refill(r, kCacheBytes); result != 0) return result;
  }
  drop(r, n);
  return 0;
}

}  // namespace

void kcmn_bsr_init(kcmn_bsr* r, const uint8_t* data, int len, kcmn_bsr_refill_fn refill) {
  r->bit_buf = 0;
  r->bit_count = 0;
  r->cur = r->start = data;
  r->len = data ? std::max(len, 0) : 0;
  // Points at the last byte itself, not past it, hence the + 1 wherever the bytes left are
  // counted.
  r->last = data ? data + r->len - 1 : nullptr;
  r->refill = refill ? refill : kcmn_bsr_flush;
}

int kcmn_bsr_flush(kcmn_bsr* r, int nbytes) { return load_cache(r, nbytes, 24, -8); }

uint32_t kcmn_bsr_read(kcmn_bsr* r, int n) {
  uint32_t high = 0;
  if (r->bit_count < n) {
    // The held bits land at the top of the n-bit result: with 3 held and n = 10 they fill bits 9
    // to 7, and the refilled cache supplies the other 7.
    high = shift_right(r->bit_buf, 32 - n);
    n -= cached_bits(r);
    if (r->refill(r, kCacheBytes) != 0) return UINT32_MAX;
  }
  const uint32_t low = shift_right(r->bit_buf, 32 - n);
  drop(r, n);
  return high | low;
}

int kcmn_bsr_read1(kcmn_bsr* r) { return static_cast<int>(kcmn_bsr_read(r, 1)); }

int kcmn_bsr_read1_value(kcmn_bsr* r, uint8_t* bit) {
  const int value = kcmn_bsr_read1(r);
  if (value < 0) return kFailed;
  *bit = static_cast<uint8_t>(value);
  return 0;
}

uint32_t kcmn_bsr_peek(kcmn_bsr* r, int n) {
  const int held = cached_bits(r);
  if (held < n && held <= 24 && bytes_left(r) > 0) {
    const uint32_t held_bits = r->bit_buf;
    // Asks only for whole bytes that fit: with 5 bits held, 3 bytes arrive, move down by 5 and
    // make 29 bits.
    r->refill(r, (32 - held) / 8);
    r->bit_buf = held_bits | shift_right(r->bit_buf, held);
    r->bit_count += held;
  }
  uint32_t value = shift_right(r->bit_buf, 32 - n);
  // Up to 7 bits may lie in a byte that the cache has no room for.
  if (const int missing = n - cached_bits(r); missing > 0 && bytes_left(r) > 0) {
    value |= shift_right(*r->cur, 8 - missing);
  }
  return value;
}

int kcmn_bsr_skip(kcmn_bsr* r, int n) {
  const int result = skip_bits(r, n);
  // Negative either for a failed refill or for data that ended within the skipped bits.
  return result != 0 ? result : r->bit_count;
}

uint32_t kcmn_bsr_skip_peek(kcmn_bsr* r, int skip, int peek) {
  return skip_bits(r, skip) != 0 ? 0 : kcmn_bsr_peek(r, peek);
}

// Refills load whole bytes, so the remainder is what is left of the current byte: of 13 held bits,
// 5 go.
void kcmn_bsr_skip_to_align8(kcmn_bsr* r) { drop(r, cached_bits(r) % 8); }

int kcmn_bsr_clz_in_code(uint32_t x) { return std::countl_zero(x); }

int kcmn_bsr_le_flush(kcmn_bsr* r, int nbytes) { return load_cache(r, nbytes, 0, 8); }

uint32_t kcmn_bsr_le_read(kcmn_bsr* r, int n) {
  uint32_t low = 0;
  int held = 0;
  if (r->bit_count < n) {
    held = cached_bits(r);
    low = r->bit_buf & (shift_left(1, held) - 1);
    n -= held;
    if (r->refill(r, kCacheBytes) != 0) return UINT32_MAX;
  }
  // For n = 32 the shift gives 0, and subtracting 1 makes a mask of all ones.
  const uint32_t high = r->bit_buf & (shift_left(1, n) - 1);
  kcmn_bsr_le_skip(r, n);
  return shift_left(high, held) | low;
}

void kcmn_bsr_le_skip(kcmn_bsr* r, int n) {
  r->bit_buf = shift_right(r->bit_buf, n);
  r->bit_count = n == 32 ? 0 : r->bit_count - n;
}

void kcmn_bsr_le_skip_to_align8(kcmn_bsr* r) { kcmn_bsr_le_skip(r, cached_bits(r) % 8); }

void kcmn_bsw_init(kcmn_bsw* w, uint8_t* buf, int len, void (*flush)(kcmn_bsw*)) {
  *w = {.cur = buf, .free = 8, .last = buf + len - 1, .start = buf, .len = len, .flush = flush};
}

int kcmn_bsw_write1(kcmn_bsw* w, int bit) { return kcmn_bsw_write(w, static_cast<uint32_t>(bit), 1); }

int kcmn_bsw_write(kcmn_bsw* w, uint32_t value, int n) {
  if (w->cur > w->last) return kFailed;
  while (n > 0) {
    if (w->cur > w->last) return kFailed;
    const int count = std::min(n, w->free);
    n -= count;
    *w->cur = static_cast<uint8_t>(*w->cur << count | (shift_right(value, n) & ((1u << count) - 1)));
    w->free -= count;
    if (w->free == 0) {
      // The callback runs while `cur` is still on the finished byte; `cur` advances afterwards, so
      // a callback that moves it must allow for that step.
      if (w->flush) w->flush(w);
      w->free = 8;
      ++w->cur;
    }
  }
  return 0;
}
