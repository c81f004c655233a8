#include "common/alias.hpp"
#include "common/arithmetic.hpp"
#include "parsers/support/kbyte_order.h"

namespace {

void reverse_each(void* numbers, int count, int size) {
  auto* at = static_cast<uint8_t*>(numbers);
  for (int i = 0; i < count; ++i, at += size) std::reverse(at, at + size);
}

}  // namespace

void kmp4f_conv_u16(void* number) { kmp4f_conv_buf_u16(number, 1); }
void kmp4f_conv_u32(void* number) { kmp4f_conv_buf_u32(number, 1); }
void kmp4f_conv_u64(void* number) { kmp4f_conv_buf_u64(number, 1); }
void kmp4f_conv_buf_u16(void* numbers, int count) { reverse_each(numbers, count, sizeof(uint16_t)); }
void kmp4f_conv_buf_u32(void* numbers, int count) { reverse_each(numbers, count, sizeof(uint32_t)); }
void kmp4f_conv_buf_u64(void* numbers, int count) { reverse_each(numbers, count, sizeof(uint64_t)); }
void kmp4f_conv_reverse(void* data, int bytes) { reverse_each(data, 1, std::max(bytes, 0)); }

void kmp4f_conv_u32_with_i(void* number, int bytes) {
  if (bytes <= int{sizeof(uint32_t)}) kmp4f_conv_reverse(number, bytes);
}

void kmp4f_conv_int(void* number, int bytes) {
  if (bytes <= int{sizeof(uint64_t)}) kmp4f_conv_reverse(number, bytes);
}

void kflv_conv_u24(void* number) { kmp4f_conv_reverse(number, 3); }

kpix_time kflv_conv_time(uint64_t ticks, uint64_t scale) {
  return kpix::mul_div(ticks, KPIX_TIME_PER_SECOND, scale);
}

KPIX_ALIAS(kflv_conv_u16, kmp4f_conv_u16);
KPIX_ALIAS(kflv_conv_u32, kmp4f_conv_u32);
KPIX_ALIAS(kflv_conv_u64, kmp4f_conv_u64);
KPIX_ALIAS(kflv_conv_buf_u16, kmp4f_conv_buf_u16);
KPIX_ALIAS(kflv_conv_buf_u32, kmp4f_conv_buf_u32);
KPIX_ALIAS(kflv_conv_buf_u64, kmp4f_conv_buf_u64);
KPIX_ALIAS(kflv_conv_reverse, kmp4f_conv_reverse);
KPIX_ALIAS(kflv_conv, kmp4f_conv_int);
