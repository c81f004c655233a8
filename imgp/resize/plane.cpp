/*
 * Scales one plane and stores it upright or turned. A shrink in both directions goes straight into
 * the target in one pass; any other change goes through the caller's packed buffer, columns first
 * and then scale_rows(). That buffer holds an upright picture, as only the write to the target
 * turns it. two_pass_bytes() sizes it by the tests that resize_plane() branches on, so the two
 * must change together.
 */
#include "imgp/resize/plane.hpp"

#include "imgp/resize/box.hpp"
#include "platform/targets.hpp"

namespace kpix::imgp::resize {
namespace {

// At 2:1 the shrink reads every sample, and the box kernels are quicker at that.
bool is_box_average(Size from, const Target& target) {
  // Both sizes are at least 1 here, so subtracting cannot overflow as doubling the target's could.
  return !target.is_turned() && !target.unit().is_565 && target.unit().bytes <= 2 &&
         from.w - target.size().w == target.size().w && from.h - target.size().h == target.size().h;
}

// An output reads at most two rows, so the first pass need make no others. Otherwise a narrow and very tall
// picture would cost its height times the target's width.
bool skips_rows(Size from, Size to) { return from.h / 2 > to.h; }

}  // namespace

template void resample(const Source&, Axis, const Axis&, const Target&, Blend);

// The offset is where the strip's first unit lands in the whole turned plane, less the origin that
// the strip has when turned alone.
void Target::store_turned(Source upright, int x, int y, Size size) const {
  const Place whole(plane_, rot_, size_.w, size_.h, unit_.bytes);
  const Place part(plane_, rot_, size.w, size.h, unit_.bytes);
  turn_plane(upright, size.w, size.h, unit_.bytes, rot_, plane_.from(whole.at(x, y) - part.origin, 0));
}

void scale_rows(const uint8_t* packed, const Axis& rows, const Target& target) {
  const Unit unit = target.unit();
  const Size size = target.size();
  // fill() gathers turned rows in a band of limited width, so a turned target is made in strips.
  const int width = target.is_turned() ? target.strip_width() : size.w;
  for (int x = 0; x < size.w; x += width) {
    const Source source{packed + x * unit.bytes, ptrdiff_t{size.w} * unit.bytes};
    const int count = std::min(width, size.w - x);
    // A fresh copy, since each strip starts again at the top row.
    Axis row = rows;
    target.fill(x, count, [&](uint8_t* out) {
      const Tap tap = row.next();
      blend_rows(unit, source.row(tap.at), source.row(tap.next), tap, count * unit.bytes, out);
    });
  }
}

uint64_t two_pass_bytes(Size from, const Target& target) {
  if (from.is_empty() || target.size().is_empty() || target.size().is_inside(from)) return 0;
  // From 100 x 5000 to 200 x 1000, 2500 exceeds 1000, so 2000 rows are kept instead of 5000.
  const int rows = skips_rows(from, target.size()) ? 2 * target.size().h : from.h;
  return uint64_t{1} * target.size().w * target.unit().bytes * rows;
}

int resize_plane(Source source, Size from, const Target& target, uint8_t* between_passes, Ramp ramp) {
  const Size to = target.size();
  if (from.is_empty() || to.is_empty()) return KIMGP_ERR_ARG;
  if (is_box_average(from, target)) {
    reduce_box(Box::k2x2, target.unit(), source, to, target.plane().data, target.plane().stride);
  } else if (to.is_inside(from)) {
    // Only where both directions divide evenly is every output the mean of four.
    const auto axis = [is_whole = from.w % to.w == 0 && from.h % to.h == 0](int samples, int outputs) {
      // 9 x 10 to 3 x 3 leaves 0 across but 1 down, so both axes are fractional.
      return is_whole ? Axis::whole(samples / outputs)
                      : Axis::fractional(samples / outputs, samples % outputs, outputs);
    };
    resample(source, axis(from.w, to.w), axis(from.h, to.h), target);
  } else if (skips_rows(from, to)) {
    // The two source rows of each output become neighbours in the buffer, and the next pass blends
    // them in steps of two.
    resample(source, Axis::between(from.w, to.w, ramp), Axis::between(from.h, to.h, ramp).singly(),
             Target::packed(target.unit(), between_passes, {to.w, 2 * to.h}), kSingleRow);
    scale_rows(between_passes, Axis::whole(2), target);
  } else {
    scale_columns(source, Axis::between(from.w, to.w, ramp),
                  Target::packed(target.unit(), between_passes, {to.w, from.h}));
    scale_rows(between_passes, Axis::between(from.h, to.h, ramp), target);
  }
  return KIMGP_OK;
}

KPIX_ROAD_ENTRY(rsz_plane, resize_plane);

}  // namespace kpix::imgp::resize
