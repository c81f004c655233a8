// Byte order, in place and at any alignment, under the names of the demuxers that offer it.
#ifndef KBYTE_ORDER_H_
#define KBYTE_ORDER_H_

#include "kpix/kpix_types.h"

KPIX_BEGIN_DECLS

typedef void kpix_conv_one(void* number);
KPIX_API kpix_conv_one kmp4f_conv_u16, kmp4f_conv_u32, kmp4f_conv_u64;
KPIX_API kpix_conv_one kflv_conv_u16, kflv_conv_u24, kflv_conv_u32, kflv_conv_u64;

typedef void kpix_conv_array(void* numbers, int count);
KPIX_API kpix_conv_array kmp4f_conv_buf_u16, kmp4f_conv_buf_u32, kmp4f_conv_buf_u64;
KPIX_API kpix_conv_array kflv_conv_buf_u16, kflv_conv_buf_u32, kflv_conv_buf_u64;

typedef void kpix_conv_bytes(void* data, int bytes);
KPIX_API kpix_conv_bytes kmp4f_conv_reverse, kflv_conv_reverse;
KPIX_API kpix_conv_bytes kmp4f_conv_int, kflv_conv;  // up to 8 bytes; else nothing
KPIX_API kpix_conv_bytes kmp4f_conv_u32_with_i;      // up to 4

// Rounded down; 0 for a scale of 0.
KPIX_API kpix_time kflv_conv_time(uint64_t ticks, uint64_t scale);

KPIX_END_DECLS

#endif
