/*
 * Lists the tags' cover pictures in the details and hands one out as a frame without copying it;
 * the listing must come first, as its count bounds the index.
 */
#include "front/adapters/covers.hpp"

#include <algorithm>

namespace kpix {

void describe_covers(kpix_details& details) {
  const int count = details.tags ? std::min(details.tags->picture_count, KPIX_MAX_PICTURES) : 0;
  // The loop counts in picture_count itself, so a break leaves exactly the readable covers
  // counted.
  for (int& i = details.picture_count; i < count; ++i) {
    const kpix_tag_pic& cover = details.tags->pictures[i];
    const kpix_bitb block = {.data = cover.data, .size = cover.size, .type = cover.type};
    if (kpix_get_img_info(&block, &details.img[i]) != KPIX_OK) break;
  }
}

int extract_cover(const kpix_details& details, int index, kpix_frame& frame) {
  if (index < 0 || index >= details.picture_count) return KPIX_ERR_ARG;
  const kpix_tag_pic& cover = details.tags->pictures[index];
  frame = {.data = cover.data, .size = cover.size, .codec_id = cover.type};
  return KPIX_OK;
}

}  // namespace kpix
