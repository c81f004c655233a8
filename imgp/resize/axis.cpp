/*
 * Walks along one direction of a plane and names, for each output in turn, the source samples it
 * blends and their weights. The factories settle a kind, a step and a remainder, and next() picks
 * the routine for that kind. Shrinks and grows both spread the remainder over the run through
 * carry(). Every tap moves the state on, so a second run over the same outputs needs a copy taken
 * beforehand.
 */
#include "imgp/resize/axis.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "imgp/kimgp.h"

namespace kpix::imgp::resize {
namespace {

constexpr uint32_t kRampTotal = 64;

// The slope of a linear ramp, by the number of outputs that one source sample spans.
constexpr uint8_t scale[] = {0, 0, 32, 21, 16, 13, 11, 9, 8, 7, 6, 6, 5, 5, 4, 4, 4,
                             3, 3, 3,  3,  3,  3,  2,  2, 2, 2, 2, 2, 2, 2, 2, 2, 1};

uint32_t ramp_weight(uint32_t phase, uint32_t span) {
  // Beyond this even the least slope would overshoot the next sample.
  if (span > kRampTotal + 1) return static_cast<uint32_t>(uint64_t{phase} * kRampTotal / span);
  // Spans of 33 to 65 share the last slope of 1. As phase stays below span, the weight is at most
  // 64, and what is left for the other sample cannot wrap below zero.
  return phase * scale[std::min<size_t>(span, std::size(scale) - 1)];
}

}  // namespace

Ramp ramp_of(uint32_t rsz_mode) { return rsz_mode == KIMGP_RSZ_MODE1 ? Ramp::kLinear : Ramp::kFlat; }

Axis Axis::whole(int step) { return {Kind::kWhole, step, 0, 1}; }

Axis Axis::fractional(int step, int remainder, int outputs) {
  return {Kind::kFractional, step, remainder, outputs};
}

Axis Axis::shrink(int step, int remainder, int outputs) {
  return remainder == 0 && step > 1 ? whole(step) : fractional(step, remainder, outputs);
}

Axis Axis::grow(int factor, int remainder, int samples, Ramp ramp) {
  return Axis(ramp == Ramp::kLinear ? Kind::kLinear : Kind::kFlat, factor, remainder, samples)
      .within(samples);
}

Axis Axis::between(int samples, int outputs, Ramp ramp) {
  return outputs < samples ? shrink(samples / outputs, samples % outputs, outputs)
                           : grow(outputs / samples, outputs % samples, samples, ramp);
}

Axis Axis::within(int samples) const {
  Axis axis = *this;
  axis.last_ = samples - 1;
  return axis;
}

Axis Axis::singly() const {
  Axis axis = *this;
  axis.is_single_ = true;
  return axis;
}

Tap Axis::next() {
  if (is_single_) return next_single();
  return kind_ == Kind::kWhole || kind_ == Kind::kFractional ? next_shrunk() : next_grown();
}

bool Axis::carry() {
  error_ += remainder_;
  if (error_ < period_) return false;
  error_ -= period_;
  return true;
}

Tap Axis::next_shrunk() {
  const int at = static_cast<int>(std::min<int64_t>(position_, last_));
  const bool split = carry();
  position_ += int64_t{step_} + split;
  // Shrinking 5 samples to 2 gives output 0 sample 0 alone, and output 1 the mean of samples 2 and
  // 3.
  return {at, at + ((split || kind_ == Kind::kWhole) && at < last_)};
}

Tap Axis::next_single() {
  if (const int at = std::exchange(waiting_, -1); at >= 0) return {at, at};
  const Tap tap = next_shrunk();
  waiting_ = tap.next;
  return {tap.at, tap.at};
}

Tap Axis::next_grown() {
  const int at = static_cast<int>(std::min<int64_t>(position_, last_));
  const int next = at + (at < last_);
  const uint32_t phase = phase_, factor = step_;
  // The span is settled once for each source sample: growing 3 samples to 7 gives spans of 2, 2
  // and 3.
  if (phase == 0) span_ = step_ + carry();
  const uint32_t span = span_;
  if (++phase_ >= span_) {
    phase_ = 0;
    ++position_;
  }
  if (phase == 0) return {at, at};
  // From samples a and b, at factor 2 and span 3, the outputs are a, (2a + b) / 3 and (a + 2b) /
  // 3.
  if (kind_ == Kind::kFlat) return phase < factor ? Tap{at, next, span - 1, 1} : Tap{at, next, 1, factor};
  const uint32_t weight = ramp_weight(phase, span);
  return {at, next, kRampTotal - weight, weight};
}

}  // namespace kpix::imgp::resize
