// The onMetaData script tag (E.4.4 and E.5), in Action Message Format 0.
#include <cmath>

#include "parsers/flv/demuxer.hpp"

namespace kpix::flv {
namespace {

// Turns the script tag at the front of a file into a kflvd_metadata. read_metadata loads the tag,
// and ScriptReader walks it by recursive descent: a list reads properties, and a property either
// fills the field that kKeys gives for it or is skipped by its type. The reads share one
// ByteReader, so a value must be consumed whole before the next name is read. The record owns two
// arrays until kflvd_metadata_deinit.
constexpr char kMetadataLogTag[] = "kflvd_metadata";

enum Type {
  kNumber = 0,
  kBoolean = 1,
  kString = 2,
  kObject = 3,
  kEcmaArray = 8,
  kStrictArray = 10,
  kDate = 11,
  kTypeCount = 14
};

constexpr int kMaxNameLength = 32;
// Bounds the recursion, and with it the stack that nested lists in a file can use up.
constexpr int kMaxDepth = 32;

struct Key {
  std::string_view name;
  Type type;
  size_t offset;
};

#define KEY(name, type, field) \
  { name, type, offsetof(kflvd_metadata, field) }
// Name and type must both match, so a "duration" stored as a string is skipped and the field stays
// 0. The offset of "keyframes" is not written through: the members of that object come back to
// this table for "filepositions" and "times".
constexpr Key kKeys[] = {
    KEY("hasKeyframes", kBoolean, has_keyframes),
    KEY("hasVideo", kBoolean, has_video),
    KEY("hasMetadata", kBoolean, has_metadata),
    KEY("hasCuePoints", kBoolean, has_cue_points),
    KEY("canSeekToEnd", kBoolean, can_seek_to_end),
    KEY("duration", kNumber, duration),
    KEY("lasttimestamp", kNumber, last_timestamp),
    KEY("lastkeyframetimestamp", kNumber, last_keyframe_timestamp),
    KEY("filesize", kNumber, file_size),
    KEY("datasize", kNumber, data_size),
    KEY("videocodecid", kNumber, video_codec_id),
    KEY("width", kNumber, width),
    KEY("height", kNumber, height),
    KEY("framerate", kNumber, frame_rate),
    KEY("videodatarate", kNumber, video_data_rate),
    KEY("videosize", kNumber, video_size),
    KEY("audiocodecid", kNumber, audio_codec_id),
    KEY("audiosize", kNumber, audio_size),
    KEY("audiodatarate", kNumber, audio_data_rate),
    KEY("audiodelay", kNumber, audio_delay),
    KEY("keyframes", kObject, keyframe_count),
    KEY("filepositions", kStrictArray, file_positions),
    KEY("times", kStrictArray, times),
};
#undef KEY

template <class... Args>
bool fail(const char* format, Args... args) {
  if constexpr (sizeof...(args) == 0) {
    log_line(Log::kError, kMetadataLogTag, "%s", format);
  } else {
    log_line(Log::kError, kMetadataLogTag, format, args...);
  }
  return false;
}

constexpr bool is_readable(int type) {
  return type <= kObject || type == kEcmaArray || type == kStrictArray || type == kDate;
}

// A temporary Array takes over the block and frees it; the exchange leaves a null pointer and
// count 0, so a second call finds nothing to free.
void free_numbers(kflvd_numbers& numbers) { Array<double>::adopt(std::exchange(numbers, {}).values, 0); }

// Where a reader takes a record, null discards what it reads.
class ScriptReader {
 public:
  explicit ScriptReader(Bytes data) : data_(data) {}

  bool read(kflvd_metadata& metadata) {
    constexpr std::string_view kName = "onMetaData";
    if (data_.u8() != kString) {
      fail("first byte of \"onMetaData\" should be 2: script data object)");
      // True with nothing read: such a tag counts as having no metadata and the record stays
      // cleared, while a wrong name or container below is a format error.
      return true;
    }
    const int length = data_.be16();
    if (std::cmp_not_equal(length, kName.size())) {
      return fail("wrong \"onMetaData\" string length: %d bytes", length);
    }
    if (text_of(data_.take(length)) != kName) return fail("wrong \"onMetaData\" string");
    if (const int type = data_.u8(); type != kEcmaArray) {
      return fail("metadata type should be mixed array (%d), not %d", int{kEcmaArray}, type);
    }
    return read_ecma_array(&metadata, 0);
  }

 private:
  // A bad value only ends the list that holds it, so a file may have one every few bytes.
  template <class... Args>
  bool fail_value(const char* format, Args... args) {
    return !std::exchange(met_bad_value_, true) && fail(format, args...);
  }

  bool accept_end_marker() { return data_.accept("\0\0\x09"); }

  double read_number() {
    const auto number = std::bit_cast<double>(data_.be64());
    // Infinities and NaN become 0, the value that an absent field has.
    return std::isfinite(number) ? number : 0;
  }

  bool read_ecma_array(kflvd_metadata* metadata, int depth) {
    uint32_t count = data_.be32();
    if (!data_.ok()) return fail("handlr_mixed_array() failed");
    // The stated count is only an upper limit: an end marker or the end of the data stops the list
    // sooner. A failed property ends it too, yet the answer is true, so what was read before is
    // kept and the enclosing list goes on.
    for (; count > 0 && !data_.empty(); --count) {
      if (accept_end_marker() || !read_property(metadata, depth)) return true;
    }
    accept_end_marker();
    return true;
  }

  bool read_object(kflvd_metadata* metadata, int depth) {
    while (!data_.empty() && !accept_end_marker() && read_property(metadata, depth)) continue;
    return true;
  }

  // Elements have a type but no name. Behind one that can't be skipped the next can't be found, so
  // the failure goes up to the nearest list of properties, which ends there.
  bool skip_strict_array(int depth) {
    for (uint32_t count = data_.be32(); count > 0; --count) {
      const int type = data_.u8();
      if (!is_readable(type)) return fail_value("invalid ecma type %d", type);
      if (!skip_value(type, depth)) return false;
    }
    return data_.ok();
  }

  bool skip_value(int type, int depth) {
    constexpr int kDateSize = 10;
    const bool nests = type == kObject || type == kEcmaArray || type == kStrictArray;
    // Members of the outermost list have depth 0 and each nested list adds 1, so a list met at
    // depth 32 is refused before it recurses.
    if (nests && depth >= kMaxDepth) return false;
    switch (type) {
      case kNumber: data_.skip(sizeof(double)); break;
      case kBoolean: data_.skip(1); break;
      case kString: return read_string(data_, INT_MAX).has_value();
      case kDate: data_.skip(kDateSize); break;
      case kObject: return read_object(nullptr, depth + 1);
      case kEcmaArray: return read_ecma_array(nullptr, depth + 1);
      case kStrictArray: return skip_strict_array(depth + 1);
      default: break;
    }
    return data_.ok();
  }

  bool read_numbers(kflvd_numbers& field) {
    constexpr uint32_t kCountLimit = 1 << 28;
    constexpr size_t kElementSize = 1 + sizeof(double);
    const uint32_t stated = data_.be32();
    if (stated >= kCountLimit) return fail_value("array count is too large. malloc() failed");
    Array<double> numbers;
    // Space is taken for what the data can hold, not for what it states: a count of 1,000,000 with
    // 90 bytes left gives 90 / 9 = 10 numbers.
    if (!numbers.resize_for_overwrite(std::min<size_t>(stated, data_.remaining() / kElementSize))) {
      return fail_value("malloc() failed");
    }
    // Done only once the allocation has succeeded, so a repeated key replaces the earlier array
    // without leaking it. It also sets the count to 0 for the loop, which ends at the first
    // element whose marker is not kNumber.
    free_numbers(field);
    while (field.count < numbers.isize() && data_.accept("\0")) numbers[field.count++] = read_number();
    field.values = numbers.release();
    return data_.ok();
  }

  bool read_field(const Key& key, kflvd_metadata& metadata, int depth) {
    uint8_t* const field = reinterpret_cast<uint8_t*>(&metadata) + key.offset;
    switch (key.type) {
      case kNumber: store_le<double>(field, read_number()); return data_.ok();
      case kBoolean: *field = data_.u8(); return data_.ok();
      case kObject: return depth < kMaxDepth && read_object(&metadata, depth + 1);
      default: return read_numbers(*static_cast<kflvd_numbers*>(static_cast<void*>(field)));
    }
  }

  bool read_property(kflvd_metadata* metadata, int depth) {
    const std::optional<Bytes> name = read_string(data_, kMaxNameLength);
    const int type = data_.u8();
    if (!name || !data_.ok() || type >= kTypeCount) {
      // Nothing behind it can be told apart any more.
      data_.skip(data_.remaining());
      // With the data used up, the enclosing lists stop as well, and the fields filled so far
      // stay.
      return fail("read_property_header() failed");
    }
    for (const Key& key : kKeys) {
      if (metadata && key.type == type && key.name == text_of(*name)) {
        return read_field(key, *metadata, depth);
      }
    }
    return skip_value(type, depth);
  }

  ByteReader data_;
  bool met_bad_value_ = false;
};

int read_script_tag(FileReader& file, const kflvd_tag& tag, kflvd_metadata& metadata) {
  if (tag.data_size < 1) {
    fail("metadata tag has invalid data_size %d", tag.data_size);
    return KFLVD_ERR_FORMAT;
  }
  Array<uint8_t> data;
  if (const FileReader::Load loaded = file.load(data, tag.data_size); loaded != FileReader::Load::kOk) {
    log_line(Log::kWarning, kMetadataLogTag, "can't read metadata into memory");
    return loaded == FileReader::Load::kNoMemory ? KFLVD_ERR_MEMORY : KFLVD_ERR_FORMAT;
  }
  // False comes only from the checks ahead of the first property, so a format error here leaves no
  // field filled.
  if (!ScriptReader(data).read(metadata)) return KFLVD_ERR_FORMAT;
  // A position is of use only with its time: 10 positions and 8 times make 8 key frames.
  metadata.keyframe_count = std::min(metadata.file_positions.count, metadata.times.count);
  return 0;
}

}  // namespace

int read_metadata(FileReader& file, int64_t first_tag, kflvd_metadata& metadata, int64_t& data_start) {
  // Overwrites without freeing, so the record must not own arrays on entry.
  metadata = {};
  int result = 0;
  if (kflvd_tag tag; !read_tag(file, first_tag, tag)) {
    fail("kflvd_tag_read() failed");
    result = KFLVD_ERR_FORMAT;
  } else if (tag.type != KFLVD_TAG_SCRIPT) {
    // The result stays 0: a file without metadata is accepted, and `data_start` keeps the caller's
    // value.
    log_line(Log::kWarning, kMetadataLogTag, "flv file doesn't have metadata as first tag");
  } else {
    // Set before the payload is parsed, so the caller learns where the data begins even when the
    // metadata is bad.
    data_start = position_after(tag);
    result = read_script_tag(file, tag, metadata);
    if (result == 0) return 0;
  }
  fail("read_metadata() failed");
  return result;
}

}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

int kflvd_metadata_init(const kcmn_fal_ops* ops, void* file, int64_t first_tag, kflvd_metadata* metadata,
                        int64_t* data_start) {
  *metadata = {};
  int64_t unused = 0;
  const auto read = [&](FileReader& reader) {
    return read_metadata(reader, first_tag, *metadata, data_start ? *data_start : unused);
  };
  // A negative position is refused without touching the file. The record is cleared beforehand, so
  // kflvd_metadata_deinit meets null pointers even if `read` never ran.
  const int result = first_tag < 0 ? KFLVD_ERR_IO : with_reader(ops, file, KFLVD_ERR_IO, read);
  if (result == KFLVD_ERR_IO) {
    fail("fsetpos() failed");
    kflvd_metadata_deinit(metadata);
  }
  return result;
}

void kflvd_metadata_deinit(kflvd_metadata* metadata) {
  free_numbers(metadata->file_positions);
  free_numbers(metadata->times);
  *metadata = {};
}
