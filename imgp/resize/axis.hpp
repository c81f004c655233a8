// Which source samples make each output sample, along one direction of a plane.
#pragma once

#include <climits>
#include <cstdint>

namespace kpix::imgp::resize {

// One output is the weighted mean of the samples (or rows) `at` and `next`, rounded down.
struct Tap {
  int at;
  int next;
  uint32_t weight = 1;
  uint32_t next_weight = 1;
};

// How a grow fills the gap between two source samples.
enum class Ramp {
  kFlat,   // with copies of one value in between
  kLinear  // with a slope, in 64ths
};

Ramp ramp_of(uint32_t rsz_mode);

// Gives the taps of outputs 0, 1, 2 ... in turn. A copy goes on from where its original stood.
class Axis {
 public:
  // Every `step`th sample, averaged with the one after it.
  static Axis whole(int step);
  // Every `step`th sample; `remainder` times in `outputs` it is averaged with, and steps over, one more.
  static Axis fractional(int step, int remainder, int outputs);
  // The first of those two when nothing remains, as a pass in one direction takes it.
  static Axis shrink(int step, int remainder, int outputs);
  // `factor` outputs for each of `samples`, and one more for `remainder` of them.
  static Axis grow(int factor, int remainder, int samples, Ramp ramp);
  // Whichever of shrink and grow makes `outputs` of `samples`.
  static Axis between(int samples, int outputs, Ramp ramp);
  static Axis unchanged() { return fractional(1, 0, 1); }

  // The same, but a tap beyond `samples` takes the last one.
  Axis within(int samples) const;

  // The samples that this shrink reads, one a tap: the two of output 0, then the two of output 1, and so on.
  Axis singly() const;

  Tap next();

 private:
  enum class Kind { kWhole, kFractional, kFlat, kLinear };

  Axis(Kind kind, int step, int remainder, int period)
      : kind_(kind), step_(step), remainder_(remainder), period_(period) {}

  bool carry();
  Tap next_shrunk();
  Tap next_grown();
  Tap next_single();

  Kind kind_;
  int step_;
  int remainder_;
  int period_;
  int last_ = INT_MAX;
  bool is_single_ = false;
  int waiting_ = -1;  // the second sample of an output whose first has been given singly
  int64_t position_ = 0;
  int64_t error_ = 0;
  int span_ = 0;   // outputs of the source sample being grown
  int phase_ = 0;  // how many of them have been given
};

}  // namespace kpix::imgp::resize
