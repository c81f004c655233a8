// H.264 streams written by hand, as texts of bits.
#pragma once

#include <bit>
#include <string>

#include "tests/support/picture.hpp"

namespace kpix::test {

inline std::string u(int count, uint64_t value) {
  std::string digits;
  while (count-- > 0) digits += value >> count & 1 ? '1' : '0';
  return digits;
}

inline std::string ue(uint64_t value) {
  return u(2 * static_cast<int>(std::bit_width(value + 1)) - 1, value + 1);
}
inline std::string se(int value) { return ue(value > 0 ? 2 * value - 1 : -2 * value); }

// With a start code, trailing bits and emulation prevention.
inline Data nal(int header, const std::string& payload) {
  Data unit = hex("00 00 00 01") + be(1, header);
  for (const uint8_t byte : bits(payload + "1")) {
    if (byte <= 3 && unit.back() == 0 && unit[unit.size() - 2] == 0) unit.push_back(3);
    unit.push_back(byte);
  }
  return unit;
}

struct Sps {
  std::string payload() const {
    return u(8, profile) + u(16, 30) + ue(id) + (profile >= 100 ? format : "") + ue(0) + order + ue(1) + "0" +
           ue(mb_width - 1) + ue(mb_height - 1) + "11" + crop + vui;
  }
  operator Data() const { return nal(0x67, payload()); }

  int mb_width = 2, mb_height = 1, id = 0, profile = 100;
  std::string format = ue(1) + ue(0) + ue(0) + "00", order = ue(2), crop = "0", vui = "0";
};

// For CAVLC, with filter control.
struct Pps {
  std::string payload() const {
    return ue(id) + ue(0) + "00" + groups + ue(0) + ue(0) + "000" + se(0) + se(0) + se(0) + "100" + tail;
  }
  operator Data() const { return nal(0x68, payload()); }

  int id = 0;
  std::string groups = ue(0), tail;
};

// An IDR slice of Intra16x16 macroblocks in DC mode.
struct Slice {
  operator Data() const { return nal(0x65, header() + macroblocks); }
  std::string header() const {
    return ue(first) + ue(type) + ue(0) + u(4, 0) + ue(0) + "00" + se(qp - 26) + filter + cycle;
  }

  int first = 0;
  std::string macroblocks;
  int type = 7, qp = 40;
  std::string filter = ue(1), cycle;
};

// Equal to the mean of its neighbours, or 128.
inline const std::string kPlainMb = ue(3) + ue(0) + se(0) + "1";
// With a luma DC level of 1, which at QP 40 adds (16 * 16 + 32) >> 6 = 4.
inline const std::string kBrighterMb = ue(3) + ue(0) + se(0) + "01" + "0" + "1";
// With that level in Cb and Cr instead.
inline const std::string kColouredMb = ue(7) + ue(0) + se(0) + "1" + "101" + "101";

template <class... Units>
Data stream(const Units&... units) {
  return (Data() + ... + Data(units));
}

// Two I_PCM macroblocks of zeros and small values, whose slice is thick with emulation prevention bytes: one
// after every second byte in long runs of zeros, and one just before its end. The slice is not filtered, so
// the picture is the samples.
struct EscapedPcm {
  EscapedPcm() {
    constexpr int kPcm = 25;
    std::string payload = Slice{}.header();
    for (int mb = 0; mb < 2; ++mb) {
      payload += ue(kPcm);
      payload += u(static_cast<int>(-payload.size() % 8), 0);
      for (int plane = 0; plane < 3; ++plane) {
        const int side = plane == 0 ? 16 : 8;
        for (int i = 0; i < side * side; ++i) {
          const int value = plane == 0 ? (i % 7 < 4 ? 0 : (i + mb) % 4) : plane == 1 ? 0 : (i % 3 == 2) * 3;
          payload += u(8, value);
          picture.at(plane, mb * side + i % side, i / side) = static_cast<uint8_t>(value);
        }
      }
    }
    data = stream(Sps{}, Pps{}, nal(0x65, payload));
  }

  Data data;
  Picture picture{32, 16};
};

}  // namespace kpix::test
