// Dates as the movie header counts them.
#pragma once

#include <array>

#include "parsers/mp4/kmp4fd_tools.h"

namespace kpix::mp4 {

// As kmp4f_conv_date(); all zero when the year does not fit an int.
std::array<char, KMP4F_DATE_SIZE> date_text(uint64_t seconds_since_1904);

}  // namespace kpix::mp4
