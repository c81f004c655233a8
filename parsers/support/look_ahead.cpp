#include "parsers/support/look_ahead.hpp"

namespace kpix {

bool LookAhead::set_reach(size_t reach) {
  // How far the reader gets between two refills.
  constexpr size_t kStride = 32 * 1024;
  reach = std::min(reach, saturate<size_t>(file_.size()));
  if (!bytes_.resize_for_overwrite(uint64_t{reach} + kStride)) return false;
  reach_ = reach;
  size_ = 0;
  return true;
}

Bytes LookAhead::refill(Bytes kept) {
  if (bytes_.empty()) return {};
  if (!kept.empty()) std::memmove(bytes_.data(), kept.data(), kept.size());
  start_ = file_.position();
  file_.skip(kept.size());
  size_ = kept.size() + file_.read_up_to(bytes_.data() + kept.size(), bytes_.size() - kept.size());
  file_.seek(start_);
  return {bytes_.data(), std::min(size_, reach_)};
}

}  // namespace kpix
