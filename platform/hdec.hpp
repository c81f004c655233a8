// The HEVC decoder library as the bridge uses it: a device's own libhdec, or hdec_de265.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct hdecd_decoder;

struct hdecd_params {
  int32_t threads;
  int32_t reserved;
};

// NAL units behind start codes.
struct hdecd_bitb {
  int32_t reserved_head[4];
  const uint8_t* data;
  int32_t reserved;
  int32_t size;
  int32_t flags;
  int32_t codec_id;
  int32_t reserved_tail[19];
};

struct hdecd_stat {
  int32_t consumed;
  int32_t picture;  // not negative when one may be pulled
  int32_t reserved[3];
};

// The library's, until it is released.
struct hdecd_pic {
  int32_t reserved_head[3];
  void (*release)(hdecd_pic* picture);  // may be null
  int32_t width;
  int32_t height;
  int32_t reserved_size[2];
  int32_t format;
  int32_t stride[3];
  int32_t reserved_strides[5];
  uint8_t* plane[3];
};

static_assert(sizeof(void*) != 4 || (offsetof(hdecd_bitb, data) == 16 && offsetof(hdecd_bitb, size) == 24 &&
                                     sizeof(hdecd_bitb) == 112 && offsetof(hdecd_pic, release) == 12 &&
                                     offsetof(hdecd_pic, format) == 32 && offsetof(hdecd_pic, plane) == 68));

// A picture's format is its kimgp_fmt plus the offset.
inline constexpr int kHdecFormatOffset = 10;
inline constexpr int kHdecYuv420 = kHdecFormatOffset + 1;

// Setting: with the value 1, the next pull does not wait for later pictures.
inline constexpr int kHdecOutputNow = 2202;

// Results are 0, or negative for an error. Calls of the first two nest.
int hdec_init();
void hdec_deinit();
hdecd_decoder* hdecd_create(hdecd_params* params, int* err);
void hdecd_delete(hdecd_decoder* decoder);
int hdecd_decode(hdecd_decoder* decoder, hdecd_bitb* input, hdecd_stat* status);
int hdecd_config(hdecd_decoder* decoder, int setting, void* value, int* size);
int hdecd_pull(hdecd_decoder* decoder, hdecd_pic** picture);
}
