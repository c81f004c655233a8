// The intra macroblock layer with its DC and AC prediction.
#pragma once

#include "vdec/vc1/headers.hpp"
#include "vdec/vc1/kvc1td_tools.h"
#include "vdec/vc1/transform.hpp"

namespace kpix::vc1 {

struct Macroblock {
  alignas(16) int16_t levels[kBlocks][kBlockCoefficients] = {};  // column by column
  int x = 0;
  int y = 0;
  unsigned blocks_with_ac = 0;  // the others have a DC level only
  bool overlap = false;
  Dequantiser dequantiser = {};
};

class MacroblockReader {
 public:
  MacroblockReader(const Sequence& sequence, const PictureHeader& picture)
      : sequence_(sequence), picture_(picture) {}
  MacroblockReader(const MacroblockReader&) = delete;
  MacroblockReader& operator=(const MacroblockReader&) = delete;
  ~MacroblockReader() { kvc1td_acdc_delete(&predictors_); }

  // For the sequence's width.
  [[nodiscard]] bool allocate();
  void start_slice();
  // Reads the macroblock at mb.x and mb.y. Successive calls take the same record.
  [[nodiscard]] bool read(BitReader& bits, Macroblock& mb);

 private:
  struct Neighbours;

  bool read_quantiser(BitReader& bits, Macroblock& mb) const;
  void adapt(kvc1td_acdc_edge& edge, const Dequantiser& current) const;
  bool read_block(BitReader& bits, int block, bool coded, bool predicts_ac, const Neighbours& near,
                  Macroblock& mb);
  bool read_ac_levels(BitReader& bits, const wmv::AcSet& set, const Scan& scan, int16_t* levels);

  const Sequence& sequence_;
  const PictureHeader& picture_;
  kvc1td_acdc predictors_ = {};
  // The field sizes of escape mode 3; 0 until the slice's first such code.
  wmv::EscapeSizes escape_sizes_;
};

}  // namespace kpix::vc1
