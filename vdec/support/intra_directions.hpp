// The directions of intra prediction (ITU-T H.264, 8.3.1.2), which VP8 has taken over.
#pragma once

namespace kpix {

// Numbered as in table 8-2.
enum class Direction {
  kVertical,
  kHorizontal,
  kDownLeft = 3,
  kDownRight,
  kVerticalRight,
  kHorizontalDown,
  kVerticalLeft,
  kHorizontalUp
};

// The samples round a block lie on a line: e(0) is the corner, e(1) onwards the row above, e(-1) onwards the
// left column from the top. Each sample of a directional mode is one tap on that line.
struct Tap {
  enum Kind { kCopy, kMean, kSmooth };  // e(k); the mean of e(k) and e(k + 1); e(k) between its neighbours
  Kind kind;
  int k;

  // Any tap is also a smoothing of three samples, of which this gives the first, second or third.
  constexpr int sample(int term) const {
    return k + (kind == kCopy ? 0 : kind == kMean ? term % 2 : term - 1);
  }
};

constexpr Tap tap_of(Direction direction, int x, int y) {
  switch (direction) {
    case Direction::kHorizontal: return {Tap::kCopy, -y - 1};
    case Direction::kDownLeft: return {Tap::kSmooth, x + y + 2};
    case Direction::kDownRight: return {Tap::kSmooth, x - y};
    case Direction::kVerticalRight:
      if (2 * x < y) return {Tap::kSmooth, 2 * x - y + 1};
      return {y % 2 ? Tap::kSmooth : Tap::kMean, x - y / 2};
    case Direction::kHorizontalDown:
      if (2 * y < x) return {Tap::kSmooth, x - 2 * y - 1};
      return x % 2 ? Tap{Tap::kSmooth, x / 2 - y} : Tap{Tap::kMean, x / 2 - y - 1};
    case Direction::kVerticalLeft:
      return y % 2 ? Tap{Tap::kSmooth, x + y / 2 + 2} : Tap{Tap::kMean, x + y / 2 + 1};
    case Direction::kHorizontalUp: return {x % 2 ? Tap::kSmooth : Tap::kMean, -y - x / 2 - 2};
    default: return {Tap::kCopy, x + 1};
  }
}

}  // namespace kpix
