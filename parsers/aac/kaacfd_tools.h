// The steps of the AAC parser, and its walker, which measures a raw data block without decoding it.
#ifndef KAACFD_TOOLS_H_
#define KAACFD_TOOLS_H_

#include "kpix/kaacfd.h"

KPIX_BEGIN_DECLS

typedef struct kaacfd_frame {
  int32_t sample_rate;
  int32_t channels;  // 0 when neither the header nor the walker can tell
  int32_t bit_rate;  // ADIF only
  int32_t vbr;
  int32_t length;  // ADTS only, with the header
  kpix_time duration;
  int32_t profile;
} kaacfd_frame;

// The sampling frequency index of one of the twelve rates, else -1.
KPIX_API int kaacfd_frequency_index(int sample_rate);
// Moves to the file's first ADTS frame, or behind its ADIF header, and gives the kaacfd_kind.
KPIX_API int kaacfd_seek_frm0(kaacfd_handle* handle, kaacfd_frame* frame, int* kind);
// Moves to the next ADTS frame that another frame, a tag or the end follows.
KPIX_API int kaacfd_seek_frm(kaacfd_handle* handle, kaacfd_frame* frame);
// Appends a point to the time index, memory permitting. Always 0.
KPIX_API int kaacfd_add_idx(kaacfd_handle* handle, const kpix_time* time, const int64_t* position);

typedef enum kaacd_err {
  KAACD_ERR_MEMORY = -1,
  KAACD_ERR_CONTEXT = -2,      // none, or no memory for one
  KAACD_ERR_CHANNELS = -3,     // more than six
  KAACD_ERR_UNSUPPORTED = -5,  // also a block without a channel
  KAACD_ERR_MALFORMED = -9     // also data that ends before the block does
} kaacd_err;

typedef struct kaacd_input {
  const uint8_t* data;
  int32_t size;
} kaacd_input;

// Measures the block that `input` begins with, of the Main, LC or SSR profile. 0 or a kaacd_err.
KPIX_API int kaacfd_kaacd_pre(int sample_rate, const kaacd_input* input, int* bytes, int* channels);

#define KAACD_TAG 0x41414344  // "AACD"

// For the same in steps: a cleared block of kcmn_malloc_align32(), with the first three fields set.
typedef struct kaacd_ctx {
  uint32_t tag;
  int32_t sample_rate;
  kaacd_input input;
  struct kaacd_elements* elements;
  int32_t bytes;  // the results of the last walk that succeeded
  int32_t channels;
} kaacd_ctx;

// Allocate and free the state of the elements, which the two operations after them need.
KPIX_API int kaacfd_kaacd_ready(kaacd_ctx* ctx);
KPIX_API void kaacfd_kaacd_flush(kaacd_ctx* ctx);
// Walks the input.
KPIX_API int kaacfd_kaacd_vld(kaacd_ctx* ctx);
// The first channel of the element with this id_syn_ele and instance tag. One that the last walk has not met
// gets the next free channels; KAACD_ERR_UNSUPPORTED when there are none, or it carries no channel.
KPIX_API int kaacfd_kaacd_get_ch_num(kaacd_ctx* ctx, int element_id, int instance_tag);
// Frees the context with its state; ignores a pointer without the tag.
KPIX_API void kaacfd_kaacd_delete(kaacd_ctx* ctx);

KPIX_END_DECLS

#endif
