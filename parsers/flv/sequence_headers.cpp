// What the first tags of a stream say about it.
#include "common/bit_reader.hpp"
#include "parsers/flv/demuxer.hpp"
#include "parsers/support/aac_config.hpp"
#include "parsers/support/mpeg_audio_header.hpp"
#include "parsers/support/read_buffer.hpp"

namespace kpix::flv {
namespace {

constexpr int kSearchedTags = 100;
constexpr uint32_t kMp3FormatTag = 0x55;

// E.4.3.1 and E.4.2.1, by CodecID and SoundFormat.
constexpr uint32_t kVideoFourccs[] = {fourcc_le("unkn"), fourcc_le("jpeg"), fourcc_le("FLV1"),
                                      fourcc_le("scrn"), fourcc_le("vp6 "), fourcc_le("vp6a"),
                                      fourcc_le("scr2"), kAvcFourcc};
constexpr uint32_t kAudioFourccs[] = {fourcc_le("lpcm"),
                                      fourcc_le("apcm"),
                                      kMp3FormatTag,
                                      fourcc_le("llpc"),
                                      fourcc_le("nm16"),
                                      fourcc_le("nm8,"),
                                      fourcc_le("nm  "),
                                      fourcc_le("alaw"),
                                      fourcc_le("mlaw"),
                                      0,
                                      kAacFormatTag,
                                      fourcc_le("spx,"),
                                      0,
                                      0,
                                      kMp3FormatTag};

// A handler gets a tag's data behind its first byte, and gives 0, KFLVD_ERR_FAIL or KFLVD_ERR_MEMORY.
int sh_format(kflvd_slot& slot, Bytes data) { return set_config(slot, data) ? 0 : KFLVD_ERR_MEMORY; }

int set_size(kflvd_slot& slot, const BitReader& bits, int width, int height) {
  // The reader is asked only once, after all the reads, so a header cut short is caught here for
  // the H.263, screen and VP6 handlers. Nothing is stored unless both sides are at least 1, which
  // leaves zeros for the metadata to fill.
  if (!bits.ok() || width < 1 || height < 1) return KFLVD_ERR_FAIL;
  slot.info.video.width = width;
  slot.info.video.height = height;
  return 0;
}

// SWF File Format Specification 19, "H263VIDEOPACKET".
bool read_sorenson_header(BitReader& bits, kflvd_h263_hdr& header) {
  // Size codes 2 to 7 index this table once kFirstFixedSize is taken off, so code 3 gives 176 by
  // 144. Code 7 gives zeros, which set_size() refuses.
  constexpr uint16_t kSizes[][2] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}, {0, 0}};
  constexpr int kFirstFixedSize = 2, kLastVersion = 1;
  const auto field = [&](int count) { return static_cast<int32_t>(bits.read(count)); };
  if (field(17) != 1) return false;
  if (const int version = field(5); version > kLastVersion) {
    log_line(Log::kWarning, "kflvd_h263", "unsupported h.263 version %d", version);
    return false;
  }
  kflvd_h263_hdr read = {.temporal_reference = field(8), .reserved = {1, 0}};
  const int size = field(3);
  // Codes 0 and 1 carry the size itself, in 8 << 0 = 8 or 8 << 1 = 16 bits a side, the width
  // first.
  read.width = size < kFirstFixedSize ? field(8 << size) : kSizes[size - kFirstFixedSize][0];
  read.height = size < kFirstFixedSize ? field(8 << size) : kSizes[size - kFirstFixedSize][1];
  read.picture_type = field(2);
  read.deblocking = field(1);
  read.quantiser = field(5);
  while (bits.flag()) bits.skip(8);
  if (bits.ok()) header = read;
  return bits.ok();
}

int sh_video_h263(kflvd_slot& slot, BitReader bits) {
  kflvd_h263_hdr header;
  return read_sorenson_header(bits, header) ? set_size(slot, bits, header.width, header.height)
                                            : KFLVD_ERR_FAIL;
}

int sh_video_scrn(kflvd_slot& slot, BitReader bits, int codec) {
  if (codec == kScreen2) bits.skip(8);
  const auto read_side = [&] {
    const uint32_t block = 16 * (bits.read(4) + 1);
    return static_cast<int>(block + bits.read(12));
  };
  const int width = read_side();
  const int height = read_side();
  return set_size(slot, bits, width, height);
}

int sh_video_vp6(kflvd_slot& slot, BitReader bits, int codec) {
  const int crop_x = static_cast<int>(bits.read(4));
  const int crop_y = static_cast<int>(bits.read(4));
  if (codec == kVp6Alpha) bits.skip(24);  // the offset of the alpha plane
  if (bits.flag()) {
    log_line(Log::kError, kHeaderLogTag, "kflvd vp6: not an I-Frame, can't get width and height!");
    // Success without a size ends the search in sh_video(), and complete_from_metadata() then has
    // to supply both sides.
    return 0;
  }
  bits.skip(6);  // quantiser
  const bool marker = bits.flag();
  bits.skip(5);  // version
  const bool simple_profile = bits.read(2) == 0;
  bits.skip(1);                                 // interlaced
  if (marker || simple_profile) bits.skip(16);  // the offset of the second partition
  bits.skip(16);                                // coded rows and columns
  const int rows = static_cast<int>(bits.read(8));
  const int columns = static_cast<int>(bits.read(8));
  // Sizes are counted in blocks of 16: 40 columns and 23 rows with crops of 0 and 8 give 640 by
  // 360. A crop that eats up the whole side gives less than 1, which set_size() refuses.
  return set_size(slot, bits, 16 * columns - crop_x, 16 * rows - crop_y);
}

int sh_video_avc(kflvd_slot& slot, ByteReader data) {
  const int packet = data.u8();
  data.skip(3);  // composition time
  // Failure sends sh_video() on to the next tag, since a packet of units is not where the
  // configuration is looked for.
  if (!data.ok() || packet == kAvcUnits) return KFLVD_ERR_FAIL;
  if (packet != kAvcSequenceHeader) return 0;
  Array<uint8_t> units;
  const int result = sh_video_avc_dec_cfg(slot, data, units);
  return result != 0 ? result : sh_format(slot, units);
}

int sh_audio_mpeg(kflvd_slot& slot, Bytes data) {
  constexpr uint32_t kSync = 0xFFE00000, kBitRateIndex = 0xF000;
  // The search moves this reader alone, so sh_format() below still stores the payload from its
  // start. The loop tests a copy, and therefore advances by one byte a round and not by the four
  // it looks at.
  ByteReader bytes(data);
  while (!bytes.empty() && ByteReader(bytes).be32() < kSync) bytes.skip(1);
  const uint32_t word = bytes.be32();
  // A forbidden bit rate counts as an unknown one.
  const MpegAudioHeader header((word & kBitRateIndex) == kBitRateIndex ? word & ~kBitRateIndex : word);
  if (!header.valid()) return KFLVD_ERR_FAIL;
  kflvd_aud_info& info = slot.info.audio;
  info.sample_rate = header.sample_rate();
  info.channels = header.channels();
  info.bits_per_second = header.bit_rate();
  info.max_frame_bytes = info.bytes_per_second = info.bits_per_second / 8;
  return sh_format(slot, data);
}

void start_behind(kflvd_slot& slot, const kflvd_tag& header) {
  // The stream now begins behind its header tag: one at 13 with 50 bytes of data ends at 13 + 11 +
  // 50 + 4 = 78. The size has to be reckoned anew from that, and is 0 if the tag reaches the end.
  slot.first_tag = slot.data_start = position_after(header);
  slot.data_size = std::max<int64_t>(slot.data_end - slot.data_start, 0);
}

int sh_audio_aac(kflvd_slot& slot, ByteReader data, const kflvd_tag& tag) {
  constexpr int kSequenceHeader = 0, kRawFrame = 1;
  const int packet = data.u8();
  // A raw frame in the first tag is accepted with the rate and channels that sh_audio() took from
  // the tag's first byte. The start is not moved then, so the frame stays part of the stream.
  if (!data.ok() || packet != kSequenceHeader) return packet == kRawFrame ? 0 : KFLVD_ERR_FAIL;
  int32_t object_type = 0;
  read_aac_config(BitReader(data.rest()), object_type, slot.info.audio.sample_rate, slot.info.audio.channels);
  start_behind(slot, tag);
  return 0;
}

int load_data(FileReader& file, int size, Array<uint8_t>& data) {
  const FileReader::Load loaded = file.load(data, size);
  // Lack of memory keeps its own code because sh_video() stops at it, while a plain failure lets
  // it try the next tag. Any other outcome passes if at least one byte arrived.
  if (loaded == FileReader::Load::kNoMemory) return KFLVD_ERR_MEMORY;
  return data.empty() ? KFLVD_ERR_FAIL : 0;
}

int sh_audio(FileReader& file, const kflvd_tag& tag, int index, kflvd_slot& slot) {
  constexpr int kRates[] = {5000, 11000, 22000, 44000};
  Array<uint8_t> data;
  if (const int result = load_data(file, tag.data_size, data)) {
    log_line(Log::kError, kHeaderLogTag, "sh_audio() failed");
    return result;
  }
  BitReader bits(data);
  const uint32_t format = bits.read(4);
  // The table has entries for 0 to 14, so only format 15 is refused. Formats whose entry is 0 go
  // on with a codec of 0.
  if (format >= std::size(kAudioFourccs)) return KFLVD_ERR_FAIL;
  slot.codec = kAudioFourccs[format];
  // Initialisers in braces are evaluated from left to right, so the fields take their bits in the
  // order of the tag. A first byte of 0xAF holds format 10, then rate 3 for 44000, 16 bits and two
  // channels.
  slot.info.audio = {.index = index,
                     .fourcc = slot.codec,
                     .sample_rate = kRates[bits.read(2)],
                     .bits_per_sample = bits.flag() ? 16 : 8,
                     .channels = bits.flag() ? 2 : 1,
                     .seekable = 1};
  switch (slot.codec) {
    case kMp3FormatTag: return sh_audio_mpeg(slot, bits.rest());
    case kAacFormatTag: return sh_audio_aac(slot, ByteReader(bits.rest()), tag);
    case fourcc_le("nm8,"): slot.info.audio.sample_rate = 8000; break;
    case fourcc_le("nm16"): slot.info.audio.sample_rate = 16000; break;
    default: break;
  }
  return sh_format(slot, bits.rest());
}

// A muxer that learns the configuration from the first frame writes an empty header, and then the real one.
void pass_empty_aac_header(FileReader& file, int64_t end, kflvd_tag& tag) {
  constexpr int kAacFormat = 10, kEmptyHeaderSize = 2;
  if (tag.type != KFLVD_TAG_AUDIO || tag.data_size != kEmptyHeaderSize) return;
  if (file.u8() >> 4 == kAacFormat && file.u8() == 0) {
    find_tag(file, position_after(tag), KFLVD_TAG_AUDIO, kSearchedTags, end, tag);
  }
  // Undoes the reads above, and also the jump to the end that a failed find_tag() makes. The tag
  // is unchanged in that case, and sh_audio() loads from wherever the file stands.
  file.seek(data_position(tag));
}

// KFLVD_ERR_FAIL asks for the next tag.
int examine_video_tag(FileReader& file, const kflvd_tag& tag, kflvd_slot& slot) {
  constexpr int kPictureHeadSize = 128;
  ByteReader head(file.peek(std::min(tag.data_size, 2)));
  const size_t codec = head.u8() & kVideoCodecMask;
  if (!head.ok() || codec >= std::size(kVideoFourccs)) return KFLVD_ERR_FAIL;
  slot.info.video.fourcc = slot.codec = kVideoFourccs[codec];

  // For pictures the header is enough, so at most 128 bytes of them are loaded. An AVC sequence
  // header is loaded whole, because its parameter sets may be longer than that.
  const bool is_picture = codec == kAvc ? head.u8() == kAvcUnits : codec >= kSorenson;
  const int size = is_picture ? std::min(tag.data_size, kPictureHeadSize) : tag.data_size;
  Array<uint8_t> data;
  if (const int result = load_data(file, size, data)) return result;
  const Bytes payload = Bytes(data).subspan(1);
  switch (codec) {
    case kSorenson: return sh_video_h263(slot, BitReader(payload));
    case kScreen:
    case kScreen2: return sh_video_scrn(slot, BitReader(payload), static_cast<int>(codec));
    case kVp6:
    case kVp6Alpha: return sh_video_vp6(slot, BitReader(payload), static_cast<int>(codec));
    case kAvc: return sh_video_avc(slot, ByteReader(payload));
    default: return sh_format(slot, payload);
  }
}

int complete_from_metadata(const kflvd_metadata& metadata, kflvd_vid_info& info) {
  info.frames_per_second = whole_part<int32_t>(metadata.frame_rate);
  info.frame_count = whole_part<int32_t>(metadata.duration * metadata.frame_rate);
  // Guards the division. With 3000000 bytes of video, 300 frames and 30 frames a second, the
  // result is 300000 bytes a second.
  if (info.frame_count > 0) {
    info.bytes_per_second =
        whole_part<int32_t>(metadata.frame_rate * (metadata.video_size / info.frame_count));
  }
  // A size found in the video itself goes first, and the metadata fills only a side that is still
  // zero.
  if (info.width == 0) info.width = whole_part<int32_t>(metadata.width);
  if (info.height == 0) info.height = whole_part<int32_t>(metadata.height);
  // One and a half bytes a pixel: 640 by 360 gives 345600. The 64-bit saturating product keeps
  // huge sizes from wrapping, and a zero side makes the whole stream fail below.
  info.max_frame_bytes = saturate<int32_t>(saturating_mul(int64_t{info.width} * info.height, 3) / 2);
  return info.max_frame_bytes == 0 ? KFLVD_ERR_FAIL : 0;
}

int sh_video(FileReader& file, const kflvd_metadata& metadata, int index, kflvd_slot& slot) {
  slot.info.video = {.index = index, .seekable = 1};
  int64_t position = slot.first_tag;
  kflvd_tag tag;
  for (int i = 0; i < kSearchedTags && read_tag(file, position, tag); ++i, position = position_after(tag)) {
    const int result = tag.type == KFLVD_TAG_VIDEO ? examine_video_tag(file, tag, slot) : KFLVD_ERR_FAIL;
    if (result == KFLVD_ERR_MEMORY) return result;
    if (result != 0) continue;
    // An AVC tag accepted here is not picture data, so the stream starts behind it. For other
    // codecs the tag may be the first picture, and must stay in the stream.
    if (slot.codec == kAvcFourcc) start_behind(slot, tag);
    break;
  }
  // Reached even when no tag was usable, so metadata with a width and a height can carry the
  // stream by itself.
  return complete_from_metadata(metadata, slot.info.video);
}

}  // namespace

int set_up_slot(FileReader& file, const kflvd_handle& container, int index, kflvd_slot& slot) {
  slot = {.type = static_cast<uint8_t>(container.info.kind[index]),
          .duration = std::max<kpix_time>(container.info.duration, 0),
          .data_start = container.data_start,
          .data_size = std::max<int64_t>(container.file_size - container.data_start, 0),
          .data_end = container.file_size,
          .nal_length_size = 4};
  int result = KFLVD_ERR_FAIL;
  if (kflvd_tag tag; find_tag(file, container.first_tag, slot.type, kSearchedTags, slot.data_end, tag)) {
    pass_empty_aac_header(file, slot.data_end, tag);
    // Set before the handlers run, because sh_video() starts from it and start_behind() may move
    // it on.
    slot.first_tag = tag.position;
    result = slot.type == KFLVD_TAG_AUDIO ? sh_audio(file, tag, index, slot)
                                          : sh_video(file, container.metadata, index, slot);
  }
  if (result == 0) return 0;
  log_line(Log::kError, kHeaderLogTag, "sh_init() failed");
  free_config(slot);
  return result;
}

}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

int kflvd_sh_init(kflvd_slot* slot, const kcmn_fal_ops* ops, void* file, kflvd_handle* container, int index,
                  uint32_t* fourcc) {
  if (!slot || !handle_cast<kflvd_handle>(container) || index < 0 || index >= container->info.stream_count) {
    return KFLVD_ERR_FAIL;
  }
  *slot = {};
  const auto set_up = [&](FileReader& reader) { return set_up_slot(reader, *container, index, *slot); };
  if (with_reader(ops, file, KFLVD_ERR_FAIL, set_up) != 0) {
    // with_reader() can still fail after set_up_slot() succeeded, if the caller's file cannot be
    // put at the reader's last position. The configuration stored by then has to be released here.
    free_config(*slot);
    return KFLVD_ERR_FAIL;
  }
  set_optional(fourcc, slot->codec);
  return 0;
}

void kflvd_sh_upd(kflvd_slot* slot, kpix_time duration) {
  // The duration can only grow, so a late or smaller value changes nothing.
  if (is_media_tag(slot->type)) slot->duration = std::max(slot->duration, duration);
}

int kflvd_h263_read(kflvd_rdbuf* buffer, kflvd_h263_hdr* header) {
  BitReader bits = read_buffer::bits_of(*buffer);
  if (!read_sorenson_header(bits, *header)) return KFLVD_ERR_FAIL;
  // The buffer is moved on only past a complete header. After a failure the caller's header is
  // also as it was, since read_sorenson_header() fills it last.
  read_buffer::move_to(*buffer, bits);
  return 0;
}
