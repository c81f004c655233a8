#include "parsers/mp4/conversions.hpp"

#include <climits>
#include <cstdio>

#include "common/arithmetic.hpp"
#include "common/bytes.hpp"

namespace kpix::mp4 {
namespace {

constexpr uint64_t kSeconds1904To1970 = 2082844800;
constexpr int64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

// Counting years from 1 March 1600 puts each leap day at the end of its year, and of its 400-year era.
std::array<char, KMP4F_DATE_SIZE> date_text(uint64_t seconds_since_1904) {
  constexpr uint64_t kSecondsPerDay = 86400, kDaysPerEra = 146097, kDaysTo1904 = 110973;
  const uint64_t days = seconds_since_1904 / kSecondsPerDay + kDaysTo1904;
  const auto second = static_cast<unsigned>(seconds_since_1904 % kSecondsPerDay);
  const auto day_of_era = static_cast<unsigned>(days % kDaysPerEra);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned months_from_march = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<uint8_t>(day_of_year - (153 * months_from_march + 2) / 5 + 1);
  const unsigned month = (months_from_march + 2) % 12 + 1;
  const uint64_t year = 1600 + days / kDaysPerEra * 400 + year_of_era + (month <= 2);

  std::array<char, KMP4F_DATE_SIZE> text{};
  if (year <= INT_MAX) {
    std::snprintf(text.data(), text.size(), "%u%02u%02uT%02u%02u%02u.000Z", static_cast<unsigned>(year),
                  month, day, second / 3600, second / 60 % 60, second % 60);
  }
  return text;
}

}  // namespace kpix::mp4

using namespace kpix;
using namespace kpix::mp4;

kpix_time kmp4f_conv_time(uint64_t ticks, uint64_t timescale) {
  if (timescale == 0) return mul_div(ticks, kMicrosecondsPerSecond, 1);
  return saturating_mul(mul_div(ticks, kMicrosecondsPerSecond, timescale),
                        KPIX_TIME_PER_SECOND / kMicrosecondsPerSecond);
}

void kmp4f_conv_date(uint32_t seconds, char text[KMP4F_DATE_SIZE]) {
  std::memcpy(text, date_text(seconds).data(), KMP4F_DATE_SIZE);
}

int64_t kmp4f_conv_date_1970utc(uint64_t seconds) {
  constexpr uint64_t kMillisecondsPerSecond = 1000;
  return seconds > kSeconds1904To1970 ? mul_div(seconds - kSeconds1904To1970, kMillisecondsPerSecond, 1) : 0;
}
