#include "imgp/resize/plane.hpp"

#include <cstring>

namespace kpix::imgp {

template void resample(const Rows&, Axis, const Axis&, const Target&, Blend);

void Target::store_turned(const uint8_t* upright, int x, int y, int count) const {
  const bool is_quarter = rot_ == KIMGP_ROT_90L || rot_ == KIMGP_ROT_90R;
  const bool reverses_x = rot_ == KIMGP_ROT_90L || rot_ == KIMGP_ROT_180 || rot_ == KIMGP_ROT_HORI;
  const bool reverses_y = rot_ == KIMGP_ROT_90R || rot_ == KIMGP_ROT_180 || rot_ == KIMGP_ROT_VERT;
  const ptrdiff_t x_step = is_quarter ? stride_ : unit_.bytes, y_step = is_quarter ? unit_.bytes : stride_;
  uint8_t* out = data_ + (reverses_y ? size_.h - 1 - y : y) * y_step;
  for (int k = 0; k < count; ++k) {
    std::memcpy(out + (reverses_x ? size_.w - 1 - x - k : x + k) * x_step, upright + k * unit_.bytes,
                unit_.bytes);
  }
}

void scale_rows(const uint8_t* packed, const Axis& rows, const Target& target) {
  const Unit unit = target.unit();
  const Size size = target.size();
  const int width = target.is_turned() ? target.strip_width() : size.w;
  for (int x = 0; x < size.w; x += width) {
    const Rows source{packed + x * unit.bytes, ptrdiff_t{size.w} * unit.bytes};
    const int count = std::min(width, size.w - x);
    Axis row = rows;
    for (int y = 0; y < size.h; ++y) {
      const Tap tap = row.next();
      target.write(x, y, count, [&](uint8_t* out) {
        blend_rows(unit, source.row(tap.at), source.row(tap.next), tap, count * unit.bytes, out);
      });
    }
  }
}

Shrink Shrink::between(Size from, Size to) {
  const bool is_whole = from.w % to.w == 0 && from.h % to.h == 0;
  const auto axis = [is_whole](int samples, int outputs) {
    return is_whole ? Axis::whole(samples / outputs)
                    : Axis::fractional(samples / outputs, samples % outputs, outputs);
  };
  return {axis(from.w, to.w), axis(from.h, to.h)};
}

uint64_t two_pass_bytes(Size from, const Target& target) {
  if (from.is_empty() || target.size().is_empty() || target.size().is_inside(from)) return 0;
  return uint64_t{1} * target.size().w * target.unit().bytes * from.h;
}

int resize_plane(Rows source, Size from, const Target& target, uint8_t* between_passes, Ramp ramp) {
  const Size to = target.size();
  if (from.is_empty() || to.is_empty()) return KIMGP_ERR_ARG;
  if (to.is_inside(from)) {
    const Shrink shrink = Shrink::between(from, to);
    resample(source, shrink.columns, shrink.rows, target);
  } else {
    scale_columns(source, Axis::between(from.w, to.w, ramp),
                  Target::packed(target.unit(), between_passes, {to.w, from.h}));
    scale_rows(between_passes, Axis::between(from.h, to.h, ramp), target);
  }
  return KIMGP_OK;
}

}  // namespace kpix::imgp
