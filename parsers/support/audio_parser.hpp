// What the parsers of bare audio files share.
#pragma once

#include "common/file_reader.hpp"
#include "common/handle.hpp"
#include "common/kpix_types.h"

namespace kpix {

// A parser's own file, and the copy of the table that it is read through.
struct AudioSource {
  static constexpr int kCannotOpen = -4;

  // 0; KPIX_PARSER_END for an empty file; kCannotOpen.
  int open(const kcmn_fal_ops* table, int mode = KCMN_FAL_READ) {
    if (!table) return kCannotOpen;
    ops = *table;
    if (!file.open(ops, mode)) return kCannotOpen;
    return file.peek(1).empty() ? KPIX_PARSER_END : KPIX_PARSER_OK;
  }

  kcmn_fal_ops ops = {};
  FileReader file;
};

// The create operation of a Parser that is an AudioSource with an `info` record, which `read_info` fills.
template <class Parser, class Info, class ReadInfo>
Parser* create_audio_parser(const kcmn_fal_ops* ops, Info* info, int* err, int no_memory, ReadInfo read_info,
                            int mode = KCMN_FAL_READ) {
  set_optional(info, {});
  auto parser = make_owner<Parser>();
  if (!parser) return fail_create(err, no_memory);
  int result = parser->open(ops, mode);
  if (result == KPIX_PARSER_OK) result = read_info(*parser);
  if (result != KPIX_PARSER_OK) return fail_create(err, result);
  set_optional(info, parser->info);
  set_optional(err, KPIX_PARSER_OK);
  return parser.release();
}

// Whether an APE or ID3v1 tag begins here, which shows that the frame before it was the last.
inline bool begins_trailing_tag(Bytes bytes) { return has_text(bytes, "APE") || has_text(bytes, "TAG"); }

// The times of consecutive frames.
struct FrameClock {
  // Reports the times of the next frame, and passes it unless it was only `measured`.
  void tell(kpix_time duration, bool measured, kpix_time* start, kpix_time* end) {
    const kpix_time after = saturating_add(now, duration);
    set_optional(start, now);
    set_optional(end, after);
    if (!measured) now = after;
  }

  kpix_time now = 0;
  bool estimated = false;  // a seek has guessed the position, so these times must stay out of the index
};

}  // namespace kpix
