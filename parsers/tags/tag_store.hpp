// The owner of a parser's tag record.
#pragma once

#include "common/bytes.hpp"
#include "common/kpix_types.h"
#include "common/memory.hpp"

namespace kpix {

// The kpix_pic_type that a picture's first bytes show.
int picture_type(Bytes picture);

// The owner of one text that a C record shows, such as a track's name.
class Text {
 public:
  // Copies `text` and appends two zero bytes. False when memory runs out, with the old text kept.
  [[nodiscard]] bool assign(int encoding, Bytes text);
  // Valid until the next assign(); all zero while there is no text.
  kpix_tag_text view() const;

 private:
  int encoding_ = 0;
  Array<uint8_t> bytes_;
};

// Starts all zero. The numbers are written directly; texts and pictures go through the calls below, each of
// which answers false, having changed nothing, when memory or the picture slots run out.
class TagStore : public kpix_tags {
 public:
  TagStore() : kpix_tags() {}
  TagStore(const TagStore&) = delete;
  TagStore& operator=(const TagStore&) = delete;

  void set_numbers_unknown() { year = track = track_total = disc = compilation = -1; }

  bool has_text(kpix_tag_field field) const { return text[field].data != nullptr; }
  // Replaces the field's text, as Text::assign() stores it.
  bool set_text(kpix_tag_field field, int encoding, Bytes value);
  // The same where the field is still empty: the first value wins.
  bool offer_text(kpix_tag_field field, int encoding, Bytes value) {
    return has_text(field) || set_text(field, encoding, value);
  }

  bool has_room_for_picture() const { return picture_count < KPIX_TAG_PICTURES; }
  // Both judge the type from the bytes. A view must outlive the store.
  bool add_picture(Array<uint8_t> picture);
  bool add_picture_view(Bytes picture);

 private:
  Text texts_[KPIX_TAG_TEXTS];
  Array<uint8_t> picture_bytes_[KPIX_TAG_PICTURES];
};

}  // namespace kpix
