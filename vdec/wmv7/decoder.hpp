// An instance of the WMV7 decoder.
#pragma once

#include "vdec/msmpeg4/macroblock.hpp"
#include "vdec/wmv7/kwmv7td_tools.h"

namespace kpix::wmv7 {

struct Decoder : Handle<0x574D5637>, msmpeg4::Core {
  Decoder() : Core(msmpeg4::Format::kWmv7) {}

  alignas(32) kwmv7td_mb mb = {};
};

}  // namespace kpix::wmv7
