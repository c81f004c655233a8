// Pictures by hand, as strings of bits.
#pragma once

#include <string>

namespace kpix::test {

inline const std::string kStartCode = "0000 0000 0000 0000 1";

// Up to the first macroblock, at quantiser 5. `size` begins with the three format bits.
inline std::string sorenson_header(const std::string& size, const std::string& type = "00") {
  return kStartCode + "00001 00000000" + size + type + "1 00101 0";
}
inline const std::string kOneMacroblock = "000 00010000 00010000";

// INTRADC 255 stands for 128.
inline const std::string kFiveGreyBlocks = std::string(5 * 8, '1');
inline const std::string kGreyMacroblock = "1 0011 11111111" + kFiveGreyBlocks;

}  // namespace kpix::test
