// An instance of the WMV8 decoder.
#pragma once

#include "vdec/msmpeg4/macroblock.hpp"
#include "vdec/wmv8/kwmv8td_tools.h"

namespace kpix::wmv8 {

struct Sequence {
  bool known;
  bool loop_filter;
  bool x8_allowed;
  bool macroblock_tables_allowed;
  int slices;
};

// What an X8 luma block leaves for its neighbours.
struct BlockContext {
  uint8_t ac_codes;
  uint8_t lean;
};

struct Decoder : Handle<0x57563844>, msmpeg4::Core {
  Decoder() : Core(msmpeg4::Format::kWmv8) {}

  void filter_row(int mb_y) const;

  alignas(32) kwmv8td_mb mb = {};
  Sequence sequence = {};
  bool x8 = false;
  Array<BlockContext> contexts;  // by block column, then the row's parity
};

}  // namespace kpix::wmv8
