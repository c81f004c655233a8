// An instance of the MS-MPEG4 v3 decoder.
#pragma once

#include "vdec/msmpeg4/core.hpp"

namespace kpix::msmpeg4 {

struct Decoder : Handle<0x34335444>, Core {
  Decoder() : Core(Format::kV3) {}

  alignas(32) kmp43td_mb mb = {};
};

}  // namespace kpix::msmpeg4
