// What stands behind a kpixcd_handle.
#pragma once

#include "common/handle.hpp"
#include "front/kpixcd.h"

namespace kpix {

struct Codec {
  int id;
  kpixcd_variant variant;  // the layout that the adapters give this codec's frames
  kpixcd_create_fn create;
  kpixcd_decode_fn decode;
  kpixcd_delete_fn destroy;
};

// Null for a codec without a decoder.
const Codec* find_codec(int codec_id);

}  // namespace kpix

struct kpixcd_handle : kpix::Handle<kpix::fourcc_be("KPXC")> {
  ~kpixcd_handle() {
    if (instance) codec->destroy(instance);
  }

  const kpix::Codec* codec = nullptr;
  void* instance = nullptr;
};
