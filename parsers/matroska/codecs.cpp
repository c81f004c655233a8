// What a track's CodecID means: its fourcc, how its frames are read, and its configuration.
#include "common/byte_writer.hpp"
#include "parsers/matroska/demuxer.hpp"
#include "parsers/support/mpeg_audio_header.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

constexpr uint32_t kAacTag = 0xFF;
constexpr uint32_t kVorbisTag = 0x2674F;
constexpr uint32_t kOpus = fourcc_le("Opus");
constexpr uint32_t kSsa = fourcc_le("SSSA");
constexpr uint32_t kAss = fourcc_le("SASS");

constexpr char kAvcId[] = "V_MPEG4/ISO/AVC";
constexpr char kHevcId[] = "V_MPEGH/ISO/HEVC";
constexpr char kVfwId[] = "V_MS/VFW/FOURCC";
constexpr char kMsMpeg4Id[] = "V_MPEG4/MS/V3";
constexpr char kMp3Id[] = "A_MPEG/L3";
constexpr char kAcmId[] = "A_MS/ACM";

// The first prefix that fits decides, so a longer name must stand before a shorter one that begins
// it. A prefix has room for 19 characters and its terminator.
constexpr struct {
  char prefix[20];
  uint32_t fourcc;
} kCodecs[] = {
    {"V_MPEG1", fourcc_le("MPG1")},
    {"V_MPEG2", fourcc_le("MPG2")},
    {"V_THEORA", fourcc_le("THEO")},
    {"V_SNOW", fourcc_le("SNOW")},
    {"V_MPEG4/ISO/ASP", fourcc_le("MP4V")},
    {"V_MPEG4/ISO/AVC", fourcc_le("AVC1")},
    {"V_MPEGH/ISO/HEVC", fourcc_le("hev1")},
    {"V_VP8", fourcc_le("VP80")},
    {"V_VP9", fourcc_le("VP90")},
    {"V_MPEG4/MS/V3", fourcc_le("MP43")},
    {"A_AC3", 0x2000},
    {"A_MPEG/L3", 0x55},
    {"A_MPEG/L2", 0x50},
    {"A_MPEG/L1", 0x50},
    {"A_AAC", kAacTag},
    {"A_DTS", 0x2001},
    {"A_PCM/INT/LIT", 1},
    {"A_PCM/FLOAT/IEEE", 3},
    {"A_ALAC", fourcc_le("alac")},
    {"A_TTA1", 0x77A1},
    {"A_WAVPACK4", 0x5756},
    {"A_VORBIS", kVorbisTag},
    {"A_FLAC", 0xF1AC},
    {"A_OPUS", kOpus},
    {"S_TEXT/UTF8", fourcc_le("SSRT")},
    {"S_TEXT/SSA", kSsa},
    {"S_TEXT/ASS", kAss},
};

// ISO/IEC 14496-3, table 1.18.
constexpr int kAacFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                   24000, 22050, 16000, 12000, 11025, 8000};

// A CodecID that breaks off early counts as the name that it begins.
bool is(const Track& track, std::string_view name) { return name.starts_with(track.codec_id); }

uint32_t fourcc_of(const Track& track) {
  constexpr size_t kCompressionAt = 16;  // in a BITMAPINFOHEADER
  constexpr size_t kRealNameAt = 7;
  const std::string_view id = track.codec_id;
  // The wrapper IDs say nothing of the codec themselves; the real tag is in the private data, here
  // as the compression field and for ACM as the first 16 bits.
  if (id.starts_with(kVfwId)) return ByteReader(track.private_data()).at(kCompressionAt).le32();
  if (id.starts_with(kAcmId)) return ByteReader(track.private_data()).le16();
  if (id.starts_with("V_REAL/RV") || id.starts_with("A_REAL")) {
    // The four characters behind the seven of "V_REAL/" or "A_REAL/" are the fourcc, so
    // V_REAL/RV40 gives RV40.
    return load_le<uint32_t>(&track.codec_id[kRealNameAt]);
  }
  for (const auto& codec : kCodecs) {
    if (id.starts_with(codec.prefix)) return codec.fourcc;
  }
  return 0;
}

int nal_length_size(const Track& track) {
  const Bytes record = track.private_data();
  // The record must reach at least one byte beyond the length size, where the count of parameter
  // sets or arrays stands. A shorter one gives 0.
  const auto size_at = [&](size_t at) { return record.size() > at + 1 ? nal_length_size_in(record[at]) : 0; };
  if (is(track, kAvcId)) return size_at(kAvcLengthSizeAt);
  return is(track, kHevcId) ? size_at(kHevcLengthSizeAt) : 0;
}

bool put_units(ByteReader& record, int count, int kept, ByteWriter& out) {
  return take_parameter_sets(record, count, kept, [&](Bytes bytes) {
    out.bytes(bytes);
    return true;
  });
}

bool put_avc(Bytes data, ByteWriter& out) {
  ByteReader record = ByteReader(data).at(kAvcLengthSizeAt + 1);
  // The order matters: the count of picture parameter sets comes right behind the sequence
  // parameter sets, so the first call has to bring the reader there. If it fails, the second is
  // not made.
  return put_units(record, record.u8() & kAvcSpsCountMask, 1, out) &&
         put_units(record, std::min<int>(record.u8(), 1), 1, out);
}

bool put_hevc(Bytes data, ByteWriter& out) {
  ByteReader record = ByteReader(data).at(kHevcLengthSizeAt + 1);
  for (int arrays = record.u8(); arrays > 0; --arrays) {
    record.skip(1);  // the units' type
    const int count = record.be16();
    // Unlike put_avc(), which asks for one unit of each kind, this asks for all the units of an
    // array.
    if (!put_units(record, count, count, out)) return false;
  }
  // Catches a record that ends before its count of arrays, where the loop never runs.
  return record.ok();
}

bool put_aac(const kmkvd_audio& audio, ByteWriter& out) {
  constexpr unsigned kLowComplexity = 2;
  const int index = get_aac_frequency_index(audio.frequency);
  if (index < 0) {
    log_line(Log::kWarning, kLogTag, "get_aac_default_format(): warning! frequency %d not supported",
             audio.frequency);
    return false;
  }
  // Packs 5 bits of object type, 4 of frequency index and 4 of channels into two bytes. 44100 Hz
  // has index 4, so with two channels they are 0x12 and 0x10; the cast drops the index bits that
  // the first byte already holds.
  const uint8_t config[] = {static_cast<uint8_t>(kLowComplexity << 3 | index >> 1),
                            static_cast<uint8_t>(index << 7 | audio.channels << 3)};
  out.bytes(config);
  return true;
}

bool read_first_frame(const Stream& stream, std::span<uint8_t> head) {
  // A reader and a Cluster record of its own let this look at the first frame without moving the
  // stream's file or its place in the Clusters.
  ElementReader file;
  kmkvd_cluster cluster = {};
  if (!file.open(stream.demuxer.ops) || !enter_cluster(file, *stream.demuxer.first_cluster, cluster)) {
    return false;
  }
  // The group is not read whole, as the block's duration has no use here.
  for (kmkvd_block block; find_block(file, cluster, block, false) && read_block_header(file, block);) {
    if (!stream.owns(block)) continue;
    Payload payload;
    if (payload.parse(file, block) != KPIX_PARSER_OK) break;
    FrameBytes frame = payload.frame(file, stream.track.stripped(), 0);
    // The frame must fill the whole head; a shorter one counts as not found.
    return frame.remaining() >= std::ssize(head) && frame.read(head.data(), std::ssize(head));
  }
  return false;
}

// What MPEGLAYER3WAVEFORMAT adds to a WAVEFORMATEX. The block size is reckoned as for MPEG-1 layer III, from
// the third byte of the first frame's header.
void put_mp3(const Stream& stream, ByteWriter& out) {
  constexpr uint32_t kMpeg1Layer3 = 0xFFFB0000;
  constexpr uint16_t kMpegId = 1;
  uint8_t head[4] = {};
  // The file is read only when bytes are really written. The measuring pass puts zeros instead,
  // and the size is 2 + 4 + 2 + 4 = 12 bytes either way.
  const bool found = out.is_writing() && read_first_frame(stream, head);
  // Only the third byte comes from the frame; the sync, version and layer bits are those of the
  // constant.
  const MpegAudioHeader header(kMpeg1Layer3 | head[2] << 8);
  const int block_size = found && header.valid() ? header.frame_size() : 0;
  out.le16(found ? kMpegId : 0).le32(0).le16(static_cast<uint16_t>(block_size)).le32(0);
}

bool put_audio(const Stream& stream, ByteWriter& out) {
  constexpr size_t kWaveFormatSize = 18;
  const Track& track = stream.track;
  const std::string_view id = track.codec_id;
  const Bytes data = track.private_data();
  // These IDs name the profile, so the configuration is built from the track's frequency and
  // channels, and the private data is left aside.
  if (id.starts_with("A_AAC/MPEG2/LC") || id.starts_with("A_AAC/MPEG4/LC")) return put_aac(track.audio, out);
  if (is(track, kMp3Id)) {
    put_mp3(stream, out);
  } else {
    // The private data of an ACM track begins with an 18-byte WAVEFORMATEX, and what follows it is
    // the configuration. Data too short to hold one is passed on whole.
    out.bytes(is(track, kAcmId) && data.size() >= kWaveFormatSize ? data.subspan(kWaveFormatSize) : data);
  }
  return true;
}

// False when the configuration is damaged or there is none.
bool put_configuration(const Stream& stream, ByteWriter& out) {
  const Track& track = stream.track;
  if (track.type == KMKVD_TRACK_AUDIO) return put_audio(stream, out);
  if (stream.is_video()) {
    if (is(track, kAvcId)) return put_avc(track.private_data(), out);
    if (is(track, kHevcId)) return put_hevc(track.private_data(), out);
    // These two count as having no configuration, even if the track has private data.
    if (is(track, kVfwId) || is(track, kMsMpeg4Id)) return false;
  } else if (stream.fourcc != kSsa && stream.fourcc != kAss) {
    return false;
  }
  out.bytes(track.private_data());
  return true;
}

}  // namespace

void set_up_codec(Stream& stream) {
  // Has to come first, since splits_laces is derived from the fourcc.
  stream.fourcc = fourcc_of(stream.track);
  stream.splits_laces = stream.fourcc == kAacTag || stream.fourcc == kOpus || stream.fourcc == kVorbisTag;
  // The track gives nanoseconds, the stream counts in ticks, and a missing default duration stays
  // 0.
  stream.frame_duration = stream.track.default_duration / kNanosecondsPerTick;
  if (!stream.is_video()) return;
  stream.counts_time = stream.frame_duration != 0 && !stream.demuxer.keeps_block_times;
  stream.nal_length_size = nal_length_size(stream.track);
}

int write_configuration(const Stream& stream, uint8_t* to, int& length) {
  ByteWriter measured;
  // The first pass has no target and only counts. It must come to the same size as the second,
  // whose result is not looked at again.
  const bool exists = put_configuration(stream, measured) && measured.size() <= INT_MAX;
  // The caller's room is taken from length before the needed size overwrites it.
  const int room = to ? length : 0;
  length = exists ? static_cast<int>(measured.size()) : 0;
  // A null target asks for the size alone. A track without a configuration also succeeds, with a
  // length of 0.
  if (!to || length == 0) return KPIX_PARSER_OK;
  // length already holds the size needed, so the caller can come back with a larger buffer.
  if (room < length) return -1;
  ByteWriter out(to);
  put_configuration(stream, out);
  return KPIX_PARSER_OK;
}

}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

uint32_t kmkvd_media_info(kmkvd_handle*, kmkvds_handle* stream, kmkvd_info* info, int index) {
  if (!handle_cast<Stream>(stream)) return 0;
  // An index outside the table only skips the storing; the fourcc is returned all the same.
  if (info && index >= 0 && index < std::ssize(info->fourcc)) info->fourcc[index] = stream->fourcc;
  return stream->fourcc;
}

int get_aac_frequency_index(int frequency) {
  // Only exact frequencies match: 44100 gives 4, while 44000 gives -1.
  const auto* found = std::ranges::find(kAacFrequencies, frequency);
  return found == std::end(kAacFrequencies) ? -1 : static_cast<int>(found - kAacFrequencies);
}
