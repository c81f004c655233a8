/*
 * Turns a path, a block of memory or a caller's table of file operations into an open handle, and
 * closes it again. The three entry points differ in the callback that gives the handle its table;
 * open_source does the rest. It finds the media type, lets that format's operations open the file
 * and fill the details, then corrects the encoding labels of the tags. The handle is released to
 * the caller only on success, so kpix_close can count on fmt_ops being set.
 */
#include <strings.h>

#include "common/file_access.hpp"
#include "front/handle.hpp"
#include "platform/log.hpp"

namespace kpix {
namespace {

// Counts the terminator, so the longest accepted path has 511 characters.
constexpr size_t kPathCapacity = 512;

bool is_named_mp3(const kcmn_fal_ops& fal) {
  const char* name = file_name(fal);
  const size_t length = name ? std::strlen(name) : 0;
  // Something must precede the extension: "a.mp3" matches, a bare ".mp3" does not.
  return length > 4 && strcasecmp(name + length - 4, ".mp3") == 0;
}

// With kName an .mp3 name settles the type without a look at the content; kContentOnly ignores the
// name.
enum class Trust { kName, kContentOnly };

int get_media_type(kpix_handle& handle, Trust trust, int* media_type) {
  *media_type = KPIX_MEDIA_UNKNOWN;
  if (!handle.fe_file.open(handle.fal)) return KPIX_ERR_OPEN;
  if (trust == Trust::kName && is_named_mp3(handle.fal)) {
    *media_type = KPIX_MEDIA_MP3;
    return KPIX_OK;
  }
  return kpix_get_file_type(&handle.fal, handle.fe_file.file(), media_type);
}

int open_format(kpix_handle& handle, kpix_details& details, Trust trust) {
  // Also wipes what a failed first attempt left, since open_source may come here twice with the
  // same details.
  details = {};
  if (const int result = get_media_type(handle, trust, &details.media_type); result != KPIX_OK) return result;
  handle.fmt_ops = find_format(details.media_type);
  return handle.fmt_ops ? handle.fmt_ops->open(&handle, &details) : KPIX_ERR_UNKNOWN_TYPE;
}

// Many writers label Latin-1 texts as UTF-8.
void relabel_invalid_utf8(kpix_tags& tags) {
  // Covers the texts with an index below KPIX_TAG_DATE. Only the label changes; the bytes stay as
  // they are.
  for (kpix_tag_text& text : std::span(tags.text, KPIX_TAG_DATE)) {
    if (text.encoding == KPIX_TEXT_UTF8 && !kpix_check_utf8(text.data, text.length)) {
      text.encoding = KPIX_TEXT_LATIN1;
    }
  }
}

// `make_table` gives the handle its table of file operations.
template <class MakeTable>
kpix_handle* open_source(kpix_details* details, int* err, MakeTable make_table) {
  if (!details) return nullptr;
  auto handle = make_owner<kpix_handle>();
  if (!handle) return fail_create(err, KPIX_ERR_NOMEM);
  // Made only once the handle exists, because path and memory tables point into the handle's own
  // fields.
  handle->fal = make_table(*handle);

  int result = open_format(*handle, *details, Trust::kName);
  // An MP4 file named "x.mp3" fails as MP3 first, and its content then decides. Other types get no
  // second attempt.
  if (result != KPIX_OK && details->media_type == KPIX_MEDIA_MP3) {
    result = open_format(*handle, *details, Trust::kContentOnly);
  }
  if (result != KPIX_OK) return fail_create(err, result);

  if (details->tags) relabel_invalid_utf8(*details->tags);
  set_optional(err, KPIX_OK);
  return handle.release();
}

}  // namespace
}  // namespace kpix

using namespace kpix;

kpix_handle* kpix_open(const char* path, kpix_details* details, int* err) {
  // A null path takes the length of an overlong one, so both fail in the same check.
  const size_t length = path ? strnlen(path, kPathCapacity) : kPathCapacity;
  Array<char> copy;
  if (length == kPathCapacity || !copy.append({path, length + 1})) {
    log_line(Log::kError, "kpix", "kcmn_mfal_init() failed");
    return fail_create(err, KPIX_ERR_UNSUPPORTED);
  }
  return open_source(details, err, [&](kpix_handle& handle) {
    // Moved before its address is taken, so the table refers to the handle's copy and the caller
    // may free the path.
    handle.path = std::move(copy);
    return path_ops(handle.path.data());
  });
}

kpix_handle* kpix_open_bitb(const kpix_bitb* block, kpix_details* details, int* err) {
  if (!block || !block->data || block->size < 0) {
    log_line(Log::kError, "kpix", "kcmn_mfal_mem_init() failed");
    return fail_create(err, KPIX_ERR_UNSUPPORTED);
  }
  return open_source(details, err, [&](kpix_handle& handle) {
    // Keeps the pointer, not the bytes: the block's data must outlive the handle.
    handle.memory = {.data = block->data, .size = block->size};
    return memory_ops(&handle.memory);
  });
}

kpix_handle* kpix_open_mfal(const kcmn_fal_ops* fal, kpix_details* details, int* err) {
  if (!fal) return fail_create(err, KPIX_ERR_ARG);
  return open_source(details, err, [&](kpix_handle&) { return *fal; });
}

void kpix_close(kpix_handle* handle) {
  const Owner<kpix_handle> owner(handle_cast<kpix_handle>(handle));
  // The format's close runs while the handle is still whole; the owner destroys it on return.
  if (owner) owner->fmt_ops->close(handle);
}

int kpix_check_utf8(const uint8_t* text, int len) {
  // A character cut off at the end of a tag field must not condemn the text, so texts of five
  // bytes or fewer pass unread. The margin also keeps the continuation reads inside the data.
  constexpr size_t kUnexaminedTail = 5;
  for (ByteReader bytes(bytes_of(text, len)); bytes.remaining() > kUnexaminedTail;) {
    // The leading ones give the sequence length: 0xC3 has two, so one continuation byte, with
    // exactly one leading one, must follow. ASCII has none and skips the inner loop.
    const int leading_ones = std::countl_one(bytes.u8());
    if (leading_ones == 1 || leading_ones > 3) return 0;
    for (int i = 1; i < leading_ones; ++i) {
      if (std::countl_one(bytes.u8()) != 1) return 0;
    }
  }
  return 1;
}
