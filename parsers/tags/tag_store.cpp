/*
 * Keeps a C record of texts and pictures pointing at bytes that the store owns, except for picture
 * views, whose bytes remain the caller's.
 */
#include "parsers/tags/tag_store.hpp"

namespace kpix {
namespace {

constexpr int kTerminatorSize = 2;

}  // namespace

int picture_type(Bytes picture) {
  if (has_text(picture, "BM")) return KPIX_PIC_BMP;
  if (has_text(picture, "\xFF\xD8")) return KPIX_PIC_JPEG;
  if (has_text(picture, "GIF")) return KPIX_PIC_GIF;
  return has_text(picture, "\x89PNG") ? KPIX_PIC_PNG : KPIX_PIC_UNKNOWN;
}

bool Text::assign(int encoding, Bytes text) {
  Array<uint8_t> copy;
  // Added in 64 bits, so the sum cannot wrap where size_t has 32.
  if (!copy.resize(uint64_t{text.size()} + kTerminatorSize)) return false;
  copy_bytes(copy.data(), text);
  bytes_ = std::move(copy);
  encoding_ = encoding;
  return true;
}

kpix_tag_text Text::view() const {
  if (bytes_.empty()) return {};
  return {.encoding = encoding_,
          .length = bytes_.isize() - kTerminatorSize,
          .data = const_cast<uint8_t*>(bytes_.data())};
}

bool TagStore::set_text(kpix_tag_field field, int encoding, Bytes value) {
  if (!texts_[field].assign(encoding, value)) return false;
  // assign() has replaced the block, so the public entry must follow or it would point at the old
  // one.
  text[field] = texts_[field].view();
  return true;
}

bool TagStore::add_picture(Array<uint8_t> picture) {
  if (!add_picture_view(picture)) return false;
  // Relies on the move handing over the block itself, since the view just added points into it.
  picture_bytes_[picture_count - 1] = std::move(picture);
  return true;
}

bool TagStore::add_picture_view(Bytes picture) {
  if (!has_room_for_picture()) return false;
  pictures[picture_count++] = {.data = const_cast<uint8_t*>(picture.data()),
                               .size = static_cast<int64_t>(picture.size()),
                               .type = picture_type(picture)};
  return true;
}

}  // namespace kpix
