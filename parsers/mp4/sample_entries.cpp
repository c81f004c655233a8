// Sample entries (ISO/IEC 14496-12, 8.5.2) and the codec configurations inside them.
#include "parsers/mp4/boxes.hpp"
#include "parsers/mp4/sample_data.hpp"

namespace kpix::mp4 {
namespace {

constexpr size_t kVisualEntrySize = 78;
constexpr size_t kSoundEntrySize = 28;

// False for an entry that "stsd" did not announce, which is passed.
bool begin_entry(FileReader& file, const Box& box, uint32_t handler, Track& track) {
  track.format = box.type;
  track.handler = handler;
  // Keeps entries_kept from passing the number that parser_stsd has capped; set_config derives its
  // index from it.
  if (track.entries_kept == track.entries_announced) {
    file.seek(box.end);
    return false;
  }
  ++track.entries_kept;
  return true;
}

// Passes over one unexpected child at most, and leaves the file at the header of an expected one.
// A size below 8, such as 0 or 1, or one that reaches the entry's end makes it skip all that is
// left.
void skip_first_child_unless(FileReader& file, const Box& entry, std::initializer_list<uint32_t> expected) {
  if (bytes_left(file, entry) < kBoxHeaderSize) return;
  ByteReader header(file.peek(kBoxHeaderSize));
  const uint32_t size = header.be32();
  if (is_one_of(header.le32(), expected)) return;
  file.skip(size >= kBoxHeaderSize && size < bytes_left(file, entry) ? size : bytes_left(file, entry));
}

// The fields that QuickTime adds to versions 1 and 2. In version 2 the common ones are placeholders.
void read_quicktime_sound(FileReader& file, uint16_t version, SampleEntry& entry) {
  constexpr size_t kVersion1Size = 16, kVersion2Size = 36;
  if (version == 1) file.skip(kVersion1Size);
  if (version != 2) return;
  ByteReader fields = file.sub(kVersion2Size);
  fields.skip(sizeof(uint32_t));
  const auto rate = std::bit_cast<double>(fields.be64());
  // The comparisons also turn away NaN and infinity, whose conversion to int would be undefined.
  // Such rates become 0.
  entry.sample_rate = rate > 0 && rate < INT_MAX ? static_cast<int>(rate) : 0;
  entry.channels = saturate<int>(fields.be32());
}

void set_config(Track& track, Array<uint8_t> config) {
  // The configuration belongs to the entry begun last: with two entries kept, the index is 1. When
  // none has been counted it goes to index 0 instead of wrapping below it. A second configuration
  // for the same entry replaces the first.
  track.last_config = std::max(track.entries_kept, 1u) - 1;
  track.configs[track.last_config] = std::move(config);
}

bool keep_payload(FileReader& file, const Box& box, Track& track) {
  Array<uint8_t> payload;
  if (!load_rest(file, box, payload)) return false;
  set_config(track, std::move(payload));
  return true;
}

bool append_units(ByteReader& list, int count, Array<uint8_t>& to) {
  return take_parameter_sets(list, count, count, [&](Bytes bytes) { return to.append(bytes); });
}

// Common end of the H.264 and HEVC configurations. From here on a sample's units are read by their
// length prefixes, and the track counts as video even if its entry was of another kind.
void set_parameter_sets(Track& track, uint8_t length_size_field, Array<uint8_t> sets) {
  track.nal_length_size = nal_length_size_in(length_size_field);
  track.handler = kVideoHandler;
  set_config(track, std::move(sets));
}

// ISO/IEC 14496-15, 8.3.3.1. The sets go out as VPS, SPS, PPS in whatever order they are stored.
bool read_hevc_config(FileReader& file, const Box& box, Track& track, bool units_required) {
  constexpr uint32_t kUnitTypeMask = 0x3F, kVpsType = 32;
  struct Units {
    ByteReader list;
    int count = 0;
  } wanted[3];

  Array<uint8_t> payload;
  if (!load_rest(file, box, payload)) return false;
  ByteReader record(payload);
  record.skip(kHevcLengthSizeAt);
  const uint8_t length_size_field = record.u8();
  bool has_units = false;
  for (int arrays = record.u8(); arrays > 0; --arrays) {
    // Types 32, 33 and 34 become slots 0, 1 and 2. Smaller types wrap around to huge numbers and
    // larger ones give 3 or more, so one comparison rejects both.
    const uint32_t slot = (record.u8() & kUnitTypeMask) - kVpsType;
    const int count = record.be16();
    // Copies the reader as it stands at the array's first unit, before the loop below moves on. If
    // a type comes twice, the later array counts.
    if (slot < std::size(wanted)) wanted[slot] = {record, count};
    for (int i = 0; i < count && record.ok(); ++i) record.skip(record.be16());
    has_units |= count > 0;
  }
  if (!record.ok() || (units_required && !has_units)) return false;

  Array<uint8_t> sets;
  for (Units& units : wanted) {
    if (!append_units(units.list, units.count, sets)) return false;
  }
  set_parameter_sets(track, length_size_field, std::move(sets));
  return true;
}

// ISO/IEC 14496-1, 8.3.3.
uint32_t read_descriptor_size(ByteReader& descriptors) {
  uint32_t size = 0;
  uint8_t group = 0;
  do {
    group = descriptors.u8();
    size = size << 7 | (group & 0x7Fu);
  } while (group & 0x80);
  return size;
}

// ISO/IEC 14496-1, 7.2.6.5.
void skip_stream_descriptor(ByteReader& descriptors) {
  constexpr uint8_t kDependsOnStream = 0x80, kHasUrl = 0x40, kHasClockStream = 0x20;
  descriptors.skip(sizeof(uint16_t));
  const uint8_t flags = descriptors.u8();
  if (flags & kDependsOnStream) descriptors.skip(sizeof(uint16_t));
  if (flags & kHasUrl) descriptors.skip(descriptors.u8());
  if (flags & kHasClockStream) descriptors.skip(sizeof(uint16_t));
}

// Reads the fixed fields in their stored order and stops right where the decoder's own descriptors
// begin, which is what the loop in parser_esds counts on.
DecoderSummary read_decoder_descriptor(ByteReader& descriptors) {
  DecoderSummary summary = {.object_type = descriptors.u8()};
  descriptors.skip(1);  // streamType and upStream
  summary.buffer_size = descriptors.be24();
  descriptors.skip(sizeof(uint32_t));  // maxBitrate
  summary.average_bit_rate = descriptors.be32();
  return summary;
}

// A video object start code with no layer behind it announces short headers, which is H.263.
bool announces_short_headers(Bytes config) {
  // Video object start codes run from 00 00 01 00 to 00 00 01 1F, and here one has to be the very
  // last thing in the configuration. Something must stand before it, as four bytes alone are not
  // enough.
  constexpr uint8_t kLastVideoObject = 0x1F;
  return config.size() > 4 && has_text(config.last(4), "\0\0\1") && config.back() <= kLastVideoObject;
}

// An H.264 SEI message of type 45 (D.1.25): side by side, then top and bottom; each right view first, then
// left view first.
constexpr uint8_t kFramePacking[2][2][14] = {
    {{0, 0, 0, 1, 0x06, 0x2D, 0x07, 0x81, 0x82, 0, 0, 0, 0x02, 0x80},
     {0, 0, 0, 1, 0x06, 0x2D, 0x07, 0x81, 0x81, 0, 0, 0, 0x02, 0x80}},
    {{0, 0, 0, 1, 0x06, 0x2D, 0x07, 0x82, 0x02, 0, 0, 0, 0x02, 0x80},
     {0, 0, 0, 1, 0x06, 0x2D, 0x07, 0x82, 0x01, 0, 0, 0, 0x02, 0x80}},
};

}  // namespace

bool parser_mp4v(FileReader& file, const Box& box, Demuxer&, Track& track) {
  constexpr int kWidthAt = 24, kHeightAt = 26, kDepthAt = 74;
  if (!begin_entry(file, box, kVideoHandler, track)) return true;
  const ByteReader fields = file.sub(kVisualEntrySize);
  // The picture's size comes from the first entry; later ones add only their configurations.
  if (track.entries_kept == 1) {
    track.entry = {.width = fields.at(kWidthAt).be16(),
                   .height = fields.at(kHeightAt).be16(),
                   .depth = fields.at(kDepthAt).be16()};
  }
  skip_first_child_unless(
      file, box,
      {fourcc_le("pasp"), fourcc_le("colr"), fourcc_le("esds"), fourcc_le("mjht"), fourcc_le("mjpt"),
       fourcc_le("dvc1"), fourcc_le("avcC"), fourcc_le("hvcC"), fourcc_le("uuid"), fourcc_le("fiel")});
  return true;
}

bool parser_mp4a(FileReader& file, const Box& box, Demuxer& demuxer, Track& track) {
  constexpr int kVersionAt = 8, kChannelsAt = 16, kSampleBitsAt = 18, kRateAt = 24;
  if (!begin_entry(file, box, kSoundHandler, track)) return true;
  const ByteReader fields = file.sub(kSoundEntrySize);
  // The rate is stored as 16.16 fixed point, and only its whole part is read: 0xBB800000 gives
  // 48000.
  SampleEntry entry = {.channels = fields.at(kChannelsAt).be16(),
                       .sample_bits = fields.at(kSampleBitsAt).be16(),
                       .sample_rate = fields.at(kRateAt).be16()};
  // Must come before the search for children, since the extra QuickTime fields stand between the
  // common ones and the first child. In other files the version is ignored.
  if (demuxer.quicktime) read_quicktime_sound(file, fields.at(kVersionAt).be16(), entry);
  if (track.entries_kept == 1) track.entry = entry;
  skip_first_child_unless(file, box,
                          {fourcc_le("uuid"), fourcc_le("esds"), fourcc_le("dac3"), fourcc_le("dec3"),
                           fourcc_le("dac4"), fourcc_le("wfex")});
  return true;
}

bool parser_evrc(FileReader&, const Box&, Demuxer&, Track& track) {
  track.handler = kSoundHandler;
  track.format = fourcc_le("evrc");
  return true;
}

bool parser_tx3g(FileReader& file, const Box& box, Demuxer&, Track& track) {
  track.handler = kTextHandler;
  track.format = box.type;
  file.seek(box.end);
  return true;
}

bool parser_frma(FileReader& file, const Box& box, Demuxer&, Track& track) {
  // In a protected entry the box type says only that it is encrypted, and this box names the real
  // format: "encv" with "avc1" inside becomes "avc1". Any other format is left alone.
  if (is_one_of(track.format, {fourcc_le("encv"), fourcc_le("enca")})) track.format = file.le32();
  file.seek(box.end);
  return true;
}

// The format becomes the 16-bit tag at the front of the wave format, not a four-character code.
// The whole structure is kept as the configuration; a box too short for one is ignored.
bool parser_wfex(FileReader& file, const Box& box, Demuxer&, Track& track) {
  constexpr int kWaveFormatSize = 18;
  if (box.payload < kWaveFormatSize) return true;
  if (!keep_payload(file, box, track)) return false;
  track.format = ByteReader(track.config()).le16();
  return true;
}

// ISO/IEC 14496-15, 5.3.3.1.
bool parser_avcc(FileReader& file, const Box& box, Demuxer&, Track& track) {
  Array<uint8_t> payload, sets;
  if (!load_rest(file, box, payload)) return false;
  ByteReader record(payload);
  record.skip(kAvcLengthSizeAt);
  const uint8_t length_size_field = record.u8();
  // The order matters: the sequence parameter sets are stored first, and the reader stands at the
  // count of the picture parameter sets only after they have been taken. What follows those is not
  // read.
  if (!append_units(record, record.u8() & kAvcSpsCountMask, sets) ||
      !append_units(record, record.u8(), sets)) {
    return false;
  }
  set_parameter_sets(track, length_size_field, std::move(sets));
  return true;
}

bool parser_hvcc(FileReader& file, const Box& box, Demuxer&, Track& track) {
  return read_hevc_config(file, box, track, false);
}

bool parser_kmhc(FileReader& file, const Box& box, Demuxer&, Track& track) {
  return read_hevc_config(file, box, track, true);
}

// Each descriptor's children follow its own fields, so the three of interest are read in a row.
bool parser_esds(FileReader& file, const Box& box, Demuxer&, Track& track) {
  enum : uint8_t { kStreamTag = 3, kDecoderTag = 4, kSpecificInfoTag = 5 };
  Array<uint8_t> payload, config;
  if (!load_rest(file, box, payload) || payload.empty()) return false;
  ByteReader descriptors(payload);
  DecoderSummary summary;
  Bytes specific_info;
  // The loop steps into the stream and decoder descriptors instead of over them, so their sizes
  // are read but not used. The first other tag ends it, as does the end of the payload if peek
  // gives 0 there.
  while (descriptors.peek() >= kStreamTag && descriptors.peek() <= kSpecificInfoTag) {
    const uint8_t tag = descriptors.u8();
    const uint32_t size = read_descriptor_size(descriptors);
    if (tag == kStreamTag) skip_stream_descriptor(descriptors);
    if (tag == kDecoderTag) summary = read_decoder_descriptor(descriptors);
    // Only a view into `payload`; the bytes are copied into `config` below, before the payload
    // goes away.
    if (tag == kSpecificInfoTag) specific_info = descriptors.take(size);
  }
  if (!descriptors.ok()) return false;
  if (announces_short_headers(specific_info)) {
    track.format = fourcc_le("h263");
    // For H.263 the configuration stays empty, and of the summary only the buffer size is kept.
    summary = {.buffer_size = summary.buffer_size};
  } else if (!config.append(specific_info)) {
    return false;
  }
  track.decoder = summary;
  set_config(track, std::move(config));
  return true;
}

// An empty box is a failure here, while parser_dvc1 lets one pass and keeps nothing.
bool parser_dolby(FileReader& file, const Box& box, Demuxer&, Track& track) {
  return box.payload > 0 && keep_payload(file, box, track);
}

bool parser_dvc1(FileReader& file, const Box& box, Demuxer&, Track& track) {
  return box.payload == 0 || keep_payload(file, box, track);
}

// ISO/IEC 23000-11.
bool parser_svmi(FileReader& file, const Box&, Demuxer& demuxer, Track& track) {
  const uint8_t composition = file.u8();
  const uint8_t left_first = file.u8();
  const bool side_by_side = composition == 0 || composition == 5;
  const bool top_and_bottom = composition == 4 || composition == 6;
  // Needs the stereo brand from "ftyp", so without it the box has no effect, whatever it holds.
  if (!demuxer.stereoscopic || !(side_by_side || top_and_bottom)) return true;
  // Composition 4 with left_first 1 picks row 1, column 1: top and bottom, left view first. The
  // view stays valid because the table is constant and static. A left_first above 1 would index
  // past the table, so it clears the view and fails.
  track.extra_config = left_first <= 1 ? Bytes(kFramePacking[top_and_bottom][left_first]) : Bytes();
  return left_first <= 1;
}

}  // namespace kpix::mp4
