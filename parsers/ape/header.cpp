// The two layouts of what stands before the frames.
#include "parsers/ape/parser.hpp"

using namespace kpix;

namespace {

// Reads an APE file from its signature to its first frame and fills the parser's info record and
// seek table. read_headers() takes the version and picks a layout: read_descriptor() for files
// that state the sizes of their parts, read_old_header() for files with one fixed record. Both
// work out the totals with derive_totals() and load the table with read_seek_table(). The steps
// share the file position, so each must start where the one before it stopped. The C functions at
// the end run the same steps, together or singly.
constexpr int kFirstVersionWithDescriptor = 3980;
constexpr int kLastVersionWithSeekBits = 3800;
constexpr uint32_t kLeadSize = 12;  // the signature, the version and the word behind it
constexpr uint32_t kSeekTableSizeMask = 0x3FFFFFFF;
constexpr int kOldFieldsAt = 6;
constexpr uint32_t kOldFieldsSize = 26;
constexpr int kExtraHighCompression = 4000;

enum FormatFlag { k8Bit = 0x01, kHasPeakLevel = 0x04, k24Bit = 0x08, kHasSeekCount = 0x10 };

// The start of the next `size` bytes, which are passed. Fields that are missing read as 0.
ByteReader leading_fields(FileReader& file, uint32_t size) {
  // The whole record is passed before a field is parsed, so the file stands behind it even when it
  // is longer than the fields that are read.
  const ByteReader fields(file.peek(size));
  file.skip(size);
  return fields;
}

// The record has no count for the table, so it shows only one that covers every frame.
void show_seek_table(kapefd_handle& parser) {
  // With 10 frames, a table of 9 entries is hidden and one of 12 is shown. This must run again
  // whenever the frame count or the table changes.
  const bool whole = parser.seek_table.size() >= parser.info.total_frames;
  parser.info.seek_table = whole ? parser.seek_table.data() : nullptr;
}

// Keeps the entries that the file holds.
int read_seek_table(kapefd_handle& parser, uint64_t size) {
  FileReader& file = parser.file;
  Array<uint32_t>& table = parser.seek_table;
  // The stated size is capped by what the file still holds, so a damaged size cannot ask for a
  // huge table. A size of 4003 gives 1000 entries, and the odd 3 bytes are passed below.
  if (!table.resize_for_overwrite(std::min<uint64_t>(size, file.remaining()) / sizeof(uint32_t))) {
    return KAPEFD_ERR_MEMORY;
  }
  // The bytes go in as they stand, so the entries take the host's byte order.
  const size_t got = table.empty() ? 0 : file.read_up_to(table.data(), table.size() * sizeof(uint32_t));
  // The new entries were not initialised, so those that were not filled must go.
  table.truncate(got / sizeof(uint32_t));
  file.skip(size - got);
  show_seek_table(parser);
  parser.info.seekable = 1;
  return KPIX_PARSER_OK;
}

// A damaged header names no real sample rate or channel count.
bool is_playable(const kapefd_info& info) {
  // The cast also refuses rates from 0x80000000 up, which turn negative.
  return static_cast<int32_t>(info.sample_rate) > 0 && info.channels > 0;
}

void derive_totals(kapefd_info& info) {
  info.block_align = info.channels * (info.bits_per_sample / 8u);
  // All frames but the last are full. Three frames of 73728 blocks with 1000 in the last give 1000
  // + 2 * 73728 = 148456 blocks, or 3366 ms at 44100 Hz. Without frames, total_frames - 1 would
  // wrap around.
  info.total_blocks =
      info.total_frames == 0 ? 0 : info.final_frame_blocks + info.blocks_per_frame * (info.total_frames - 1);
  info.duration = mul_div(info.total_blocks, KPIX_TIME_PER_SECOND / KPIX_TIME_PER_MS, info.sample_rate) *
                  KPIX_TIME_PER_MS;
}

int pass_wav_header(kapefd_handle& parser, uint32_t size) {
  parser.file.skip(size);
  return KPIX_PARSER_OK;
}

int read_header(kapefd_handle& parser, uint32_t size) {
  ByteReader header = leading_fields(parser.file, size);
  if (header.empty()) return KAPEFD_ERR_HEADER;
  kapefd_info& info = parser.info;
  info.compression_level = header.le16();
  info.format_flags = header.le16();
  info.blocks_per_frame = header.le32();
  info.final_frame_blocks = header.le32();
  info.total_frames = header.le32();
  info.bits_per_sample = header.le16();
  info.channels = header.le16();
  info.sample_rate = header.le32();
  derive_totals(info);
  // The frame count is new, so a table from an earlier call may no longer cover it.
  show_seek_table(parser);
  if (!is_playable(info)) return KAPEFD_ERR_HEADER;
  return KPIX_PARSER_OK;
}

int read_descriptor(kapefd_handle& parser, uint32_t size) {
  // The size includes the 12 bytes already read: 52 leaves 40. This test also keeps the
  // subtractions below from wrapping.
  if (size <= kLeadSize) return KAPEFD_ERR_VERSION;
  if (size - kLeadSize > parser.file.remaining()) return KAPEFD_ERR_HEADER;
  ByteReader descriptor = leading_fields(parser.file, size - kLeadSize);
  const uint32_t header_size = descriptor.le32();
  const uint32_t seek_table_size = descriptor.le32() & kSeekTableSizeMask;
  const uint32_t wav_header_size = descriptor.le32();
  parser.info.frame_data_bytes = descriptor.le32();
  // The parts follow one another in the file as header, seek table and WAV header, so the order of
  // these calls is fixed.
  if (const int result = read_header(parser, header_size); result < 0) return result;
  if (const int result = read_seek_table(parser, seek_table_size); result < 0) return result;
  return pass_wav_header(parser, wav_header_size);
}

// Old headers do not state it.
uint32_t old_blocks_per_frame(const kapefd_info& info) {
  // The caller must have set the version and the compression level. Version 3850 gives 73728 at
  // level 4000 and 9216 at other levels.
  if (info.version >= 3950) return 294912;
  const bool long_frames =
      info.version >= 3900 || (info.version >= 3800 && info.compression_level == kExtraHighCompression);
  return long_frames ? 73728 : 9216;
}

int read_old_header(kapefd_handle& parser) {
  FileReader& file = parser.file;
  // The old layout has its fields right behind the 4-byte signature and the 2-byte version, so the
  // last 6 of the 12 bytes read are read again as fields.
  file.seek(file.position() - kLeadSize + kOldFieldsAt);
  ByteReader header = leading_fields(file, kOldFieldsSize);
  if (header.empty()) return KAPEFD_ERR_HEADER;
  kapefd_info& info = parser.info;
  info.compression_level = header.le16();
  info.format_flags = header.le16();
  info.channels = header.le16();
  info.sample_rate = header.le32();
  const uint32_t wav_header_size = header.le32();
  header.skip(sizeof(uint32_t));  // the size of what ended the WAV file
  info.total_frames = header.le32();
  info.final_frame_blocks = header.le32();
  info.blocks_per_frame = old_blocks_per_frame(info);
  // The 8-bit flag wins if both are set; neither means 16 bits.
  info.bits_per_sample = info.format_flags & k8Bit ? 8 : info.format_flags & k24Bit ? 24 : 16;
  derive_totals(info);
  show_seek_table(parser);
  if (!is_playable(info)) return KAPEFD_ERR_HEADER;

  // The peak level and the seek count are optional words in this order, so with both flags set the
  // count is the second one.
  if (info.format_flags & kHasPeakLevel) file.skip(sizeof(uint32_t));
  // Without a count of its own the table has one entry per frame. 64 bits keep the size in bytes
  // from overflowing: 0x40000000 entries take 2^32 bytes.
  const uint64_t entries = info.format_flags & kHasSeekCount ? file.le32() : info.total_frames;
  // Here the WAV header stands before the seek table, not behind it as in the newer layout.
  file.skip(wav_header_size);
  if (const int result = read_seek_table(parser, entries * sizeof(uint32_t)); result < 0) return result;
  if (!parser.seek_table.empty()) {
    // Counts from the first frame to the end of the file, including whatever follows the frames.
    info.frame_data_bytes = saturate<uint32_t>(file.size() - parser.seek_table[0]);
  }
  // These versions have one more byte per entry behind the table.
  if (info.version <= kLastVersionWithSeekBits) file.skip(entries);
  return KPIX_PARSER_OK;
}

int read_signature(kapefd_handle& parser) {
  if (parser.file.le32() != fourcc_le("MAC ")) return KAPEFD_ERR_FORMAT;
  parser.info.fourcc = fourcc_le("APE ");
  return KPIX_PARSER_OK;
}

int read_headers(kapefd_handle& parser) {
  // The version is the low half of this word. In the old layout the upper half is the compression
  // level, which read_old_header() reads again.
  parser.info.version = static_cast<uint16_t>(parser.file.le32());
  const uint32_t descriptor_size = parser.file.le32();
  // One test covers both reads.
  if (!parser.file.ok()) return KAPEFD_ERR_VERSION;
  return parser.info.version < kFirstVersionWithDescriptor ? read_old_header(parser)
                                                           : read_descriptor(parser, descriptor_size);
}

}  // namespace

kapefd_handle* kapefd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint, kapefd_info* info,
                             int* err) {
  return create_audio_parser<kapefd_handle>(ops, info, err, KAPEFD_ERR_MEMORY, [=](kapefd_handle& parser) {
    int result = read_signature(parser);
    if (result == KPIX_PARSER_OK) result = read_headers(parser);
    // Comes after the headers because derive_totals() would overwrite the hint.
    if (duration_hint && *duration_hint != 0) parser.info.duration = *duration_hint;
    return result;
  });
}

void kapefd_delete(kapefd_handle* handle) { delete_handle<kapefd_handle>(handle); }

int kapefd_get_info(kapefd_handle* handle, kapefd_info* info) {
  return copy_info(handle, info, KAPEFD_ERR_HANDLE);
}

int kapefd_check_ape(kapefd_handle* handle) { return run_step(handle, KAPEFD_ERR_HANDLE, read_signature); }

// Sets the duration anew from the header; a hint given to kapefd_create() is not kept.
int kapefd_parse_meta_DATA(kapefd_handle* handle) {
  return run_step(handle, KAPEFD_ERR_HANDLE, read_headers);
}

int kapefd_parse_meta_DESCRIPTION(kapefd_handle* handle, uint32_t size) {
  return run_step(handle, KAPEFD_ERR_HANDLE, read_descriptor, size);
}

int kapefd_parse_meta_HEADER(kapefd_handle* handle, uint32_t size) {
  return run_step(handle, KAPEFD_ERR_HANDLE, read_header, size);
}

int kapefd_parse_meta_HEADER_old(kapefd_handle* handle) {
  return run_step(handle, KAPEFD_ERR_HANDLE, read_old_header);
}

int kapefd_parse_meta_WAVHEADER(kapefd_handle* handle, uint32_t size) {
  return run_step(handle, KAPEFD_ERR_HANDLE, pass_wav_header, size);
}
