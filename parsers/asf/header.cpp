// The walk over a file's objects. Clause numbers are those of the Advanced Systems Format specification.
#include "parsers/asf/header.hpp"

#include "common/file_access.hpp"
#include "platform/log.hpp"

namespace kpix::asf {
namespace {

constexpr int kFirstChild = 30;
constexpr int kStreamNumbers = 128;
constexpr size_t kMaxLanguages = 32;
constexpr uint16_t kEncryptedContent = 0x8000;
constexpr size_t kMaxProtectionType = 255;
constexpr size_t kWaveFormatSize = 18;
constexpr size_t kMinVideoFormatSize = 31;
constexpr size_t kVideoFormatSize = 51;
// Protected streams carry these in place of their codec, which then ends the codec data.
constexpr uint32_t kProtectedAudio = 0x5052;
constexpr uint32_t kProtectedVideo = fourcc_le("PRDY");

bool fail(const char* message) {
  log_line(Log::kError, kHeaderLogTag, "%s", message);
  return false;
}

bool is_guid(Bytes bytes, const kwmf_guid& id) { return !bytes.empty() && kwmf_cmp_guid(bytes.data(), &id); }

// Takes the real codec off the end of a protected stream's codec data.
template <class Code>
Bytes take_real_codec(Bytes codec_data, Track& track) {
  track.fourcc = load_le<Code>(codec_data.last(sizeof(Code)).data());
  return codec_data.first(codec_data.size() - sizeof(Code));
}

// 9.1.
bool read_audio_format(ByteReader format, Track& track) {
  if (format.remaining() < kWaveFormatSize) return fail("strm_prop.type_specific_data_len is invalid");
  track.kind = KWMFD_STREAM_AUDIO;
  track.fourcc = format.le16();
  track.channels = format.le16();
  track.sample_rate = saturate<int32_t>(format.le32());
  track.bytes_per_second = saturate<int32_t>(format.le32());
  track.block_align = format.le16();
  track.bits = format.le16();
  Bytes extra = format.take(format.le16());
  if (!format.ok()) return fail("format_size is invalid");
  if (track.fourcc == kProtectedAudio && !extra.empty()) {
    if (extra.size() <= sizeof(uint16_t)) return fail("format_size is invalid");
    extra = take_real_codec<uint16_t>(extra, track);
  }
  return track.codec_data.append(extra);
}

// 9.2.
bool read_video_format(ByteReader format, Track& track) {
  if (format.remaining() < kMinVideoFormatSize) return fail("strm_prop.type_specific_data_len is invalid");
  Bytes extra = format.at(kVideoFormatSize).rest();
  track.kind = KWMFD_STREAM_VIDEO;
  track.width = saturate<int32_t>(format.le32());
  track.height = saturate<int32_t>(format.le32());
  format.skip(1 + 2 + 14);  // reserved, the format's size, BITMAPINFOHEADER up to its planes
  track.bits = format.le16();
  track.fourcc = format.le32();
  if (track.fourcc == kProtectedVideo && extra.size() >= sizeof(uint32_t)) {
    extra = take_real_codec<uint32_t>(extra, track);
  }
  return track.codec_data.append(extra);
}

kpix_time block_duration(const Track& audio) {
  if (audio.bytes_per_second == 0) return 0;
  const float seconds = static_cast<float>(audio.block_align) / static_cast<float>(audio.bytes_per_second);
  return static_cast<kpix_time>(seconds * static_cast<float>(KPIX_TIME_PER_SECOND));
}

kwmfd_blob read_blob(ByteReader& body) {
  const Bytes bytes = body.take(body.le32());
  return {static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

class ObjectWalk {
 public:
  ObjectWalk(const kcmn_fal_ops& ops, FileReader& file, Header& header)
      : ops_(ops), file_(file), header_(header) {}

  bool run();
  void finish();

 private:
  bool read_object(const ObjectHeader& object);
  bool read_extension(int64_t end);
  bool read_data(const ObjectHeader& object);
  bool is_told_to_stop();

  using BodyReader = bool (ObjectWalk::*)(ByteReader);
  bool load(const ObjectHeader& object);
  bool parse(const ObjectHeader& object, BodyReader read) {
    return load(object) && (this->*read)(ByteReader(body_));
  }
  bool parse_tags(const ObjectHeader& object, bool (*read)(ByteReader, Header&));

  bool read_file_properties(ByteReader body);
  bool read_stream_properties(ByteReader body);
  bool read_extended_properties(ByteReader body);
  bool read_languages(ByteReader body);
  bool read_content_encryption(ByteReader body);
  bool read_extended_encryption(ByteReader body);
  bool read_protection_system(ByteReader body);
  void keep_protection(int kind, Array<uint8_t>& home);

  const kcmn_fal_ops& ops_;
  FileReader& file_;
  Header& header_;
  Array<uint8_t> body_;
  // These come before the streams that they describe.
  Owner<ExtendedProperties> extended_[kStreamNumbers];
  LanguageId languages_[kMaxLanguages] = {};
  size_t language_count_ = 0;
};

// The Header Object's children, the Data Object and what follows it are one sequence.
bool ObjectWalk::run() {
  for (file_.seek(kFirstChild);;) {
    const ObjectHeader object = read_object_header(file_);
    const bool is_data = object.is(KWMF_GUID_DATA);
    // A recording that was never finished has packets where further objects would be.
    if (!file_.ok() || (object.size < kObjectHeaderSize && !is_data)) return header_.first_packet > 0;
    const int64_t end = saturating_add(file_.position(), saturate<int64_t>(object.body_size()));
    if (!(is_data ? read_data(object) : read_object(object))) return false;
    if (is_data && is_told_to_stop()) return true;
    file_.seek(is_data ? header_.data_end : end);
  }
}

bool ObjectWalk::read_object(const ObjectHeader& object) {
  if (object.is(KWMF_GUID_FILE_PROP)) return parse(object, &ObjectWalk::read_file_properties);
  if (object.is(KWMF_GUID_STRM_PROP)) return parse(object, &ObjectWalk::read_stream_properties);
  if (object.is(KWMF_GUID_HDR_EXTENSION)) {
    return read_extension(saturating_add(file_.position(), saturate<int64_t>(object.body_size())));
  }
  if (object.is(KWMF_GUID_CONTENT_DSC)) return parse_tags(object, read_content_description);
  if (object.is(KWMF_GUID_EXTENDED_CONTENT_DSC)) return parse_tags(object, read_extended_content_description);
  if (object.is(KWMF_GUID_METADATA) || object.is(KWMF_GUID_METADATA_LIB)) {
    return parse_tags(object, read_metadata);
  }
  if (object.is(KWMF_GUID_CONTENT_ENCRYPTION)) return parse(object, &ObjectWalk::read_content_encryption);
  if (object.is(KWMF_GUID_EXTENDED_CONTENT_ENCRYPTION)) {
    return parse(object, &ObjectWalk::read_extended_encryption);
  }
  if (object.is(KWMF_GUID_PROTECTION_SYSTEM_IDENTIFIER)) {
    return parse(object, &ObjectWalk::read_protection_system);
  }
  if (object.is(KWMF_GUID_SIMPLE_INDEX)) return header_.index.read_object(file_, object.body_size());
  return true;
}

// 3.4.
bool ObjectWalk::read_extension(int64_t end) {
  file_.skip(sizeof(kwmf_guid) + sizeof(uint16_t));
  const uint32_t size = file_.le32();
  end = std::min(end, saturating_add(file_.position(), size));
  while (end - file_.position() >= kObjectHeaderSize) {
    const ObjectHeader object = read_object_header(file_);
    if (!file_.ok() || object.size < kObjectHeaderSize) return false;
    if (std::cmp_greater(object.body_size(), end - file_.position())) break;
    const int64_t next = file_.position() + static_cast<int64_t>(object.body_size());
    bool ok = true;
    if (object.is(KWMF_GUID_EXT_STRM_PROP)) ok = parse(object, &ObjectWalk::read_extended_properties);
    if (object.is(KWMF_GUID_LANGUAGE_LIST)) ok = parse(object, &ObjectWalk::read_languages);
    if (object.is(KWMF_GUID_METADATA) || object.is(KWMF_GUID_METADATA_LIB)) {
      ok = parse_tags(object, read_metadata);
    }
    if (!ok) return false;
    file_.seek(next);
  }
  return file_.ok();
}

// 5.1.
bool ObjectWalk::read_data(const ObjectHeader& object) {
  if (header_.max_packet_size < 1) return fail("wrong max packet size");
  file_.skip(sizeof(kwmf_guid));
  header_.packet_count = static_cast<uint32_t>(file_.le64());
  file_.le16();
  const int64_t area = std::max<int64_t>(saturate<int64_t>(object.size) - kDataHeaderSize, 0);
  header_.first_packet = file_.position();
  header_.data_end = saturating_add(header_.first_packet, area);
  const bool varies = header_.min_packet_size != header_.max_packet_size && header_.packet_count > 0;
  header_.packet_size = varies ? std::max<int64_t>(area / header_.packet_count, 1) : header_.max_packet_size;
  return file_.ok();
}

bool ObjectWalk::is_told_to_stop() {
  int answer = 0;
  if (ops_.query) ops_.query(file_.file(), KCMN_FAL_QUERY_STOP_AFTER_DATA, &answer);
  return answer == 1;
}

bool ObjectWalk::load(const ObjectHeader& object) {
  return file_.load(body_, object.body_size()) == FileReader::Load::kOk;
}

bool ObjectWalk::parse_tags(const ObjectHeader& object, bool (*read)(ByteReader, Header&)) {
  const int covers = header_.tags.picture_count;
  if (!load(object) || !read(ByteReader(body_), header_)) return false;
  if (header_.tags.picture_count > covers) header_.cover_objects[covers] = std::move(body_);
  return true;
}

// 3.2.
bool ObjectWalk::read_file_properties(ByteReader body) {
  body.skip(sizeof(kwmf_guid));
  header_.file_size = saturate<int64_t>(body.le64());
  body.skip(2 * sizeof(uint64_t));  // creation time, packet count
  header_.play_duration = saturate<kpix_time>(body.le64());
  body.skip(sizeof(uint64_t));  // send duration
  header_.preroll = saturating_mul(saturate<int64_t>(body.le64()), KPIX_TIME_PER_MS);
  // The flags: broadcast and seekable, which nothing here depends on, and bits that are reserved but set by
  // some writers.
  body.skip(sizeof(uint32_t));
  header_.min_packet_size = static_cast<int32_t>(body.le32());
  header_.max_packet_size = static_cast<int32_t>(body.le32());
  return header_.max_packet_size > 0;
}

// 3.3.
bool ObjectWalk::read_stream_properties(ByteReader body) {
  if (header_.track_count == KWMFD_MAX_STREAMS) return false;
  const Bytes type = body.take(sizeof(kwmf_guid));
  body.skip(sizeof(kwmf_guid) + sizeof(uint64_t));  // error correction type, time offset
  const uint32_t format_size = body.le32();
  body.skip(sizeof(uint32_t));
  const uint16_t flags = body.le16();
  body.skip(sizeof(uint32_t));
  const ByteReader format = body.sub(format_size);
  if (!body.ok()) return false;

  const int index = header_.track_count++;
  Track& track = header_.tracks[index];
  track.number = flags % kStreamNumbers;
  if (flags & kEncryptedContent) header_.protection.encrypted = 1;
  if (is_guid(type, KWMF_GUID_MEDIA_AUDIO)) {
    ++header_.audio_count;
    return read_audio_format(format, track);
  }
  if (is_guid(type, KWMF_GUID_MEDIA_VIDEO)) {
    ++header_.video_count;
    header_.index_owner = index;
    return read_video_format(format, track);
  }
  if (is_guid(type, KWMF_GUID_MEDIA_COMMAND)) track.kind = KWMFD_STREAM_COMMAND;
  return true;
}

// 4.1.
bool ObjectWalk::read_extended_properties(ByteReader body) {
  auto properties = make_owner<ExtendedProperties>();
  if (!properties) return false;
  body.skip(2 * sizeof(uint64_t));  // start and end time
  properties->bit_rate = body.le32();
  body.skip(5 * sizeof(uint32_t));  // the leaky buckets
  properties->max_object_size = body.le32();
  body.skip(sizeof(uint32_t));
  const uint16_t number = body.le16();
  properties->language_index = body.le16();
  properties->frame_time = saturate<kpix_time>(body.le64());
  const int names = body.le16();
  const int systems = body.le16();
  for (int i = 0; i < names && body.ok(); ++i) {
    body.skip(sizeof(uint16_t));
    const Bytes name = body.take(body.le16());
    if (i == 0 && !name.empty() && !properties->name.assign(KPIX_TEXT_UTF16LE, name)) return false;
  }
  bool after_sample_id = false;
  for (int i = 0; i < systems && body.ok(); ++i) {
    const Bytes system = body.take(sizeof(kwmf_guid));
    const uint16_t size = body.le16();
    body.skip(body.le32());
    if (after_sample_id) properties->bytes_after_sample_id += size;
    after_sample_id |= is_guid(system, KWMF_Payload_Extension_Encryption_SampleID);
  }
  if (number < kStreamNumbers) extended_[number] = std::move(properties);
  return body.ok();
}

// 4.6.
bool ObjectWalk::read_languages(ByteReader body) {
  language_count_ = std::min<size_t>(body.le16(), kMaxLanguages);
  for (LanguageId& id : std::span(languages_, language_count_)) {
    ByteReader text = body.sub(body.u8());
    for (char& letter : id) letter = static_cast<char>(text.le16());
  }
  return body.ok();
}

// 3.14.
bool ObjectWalk::read_content_encryption(ByteReader body) {
  Protection& protection = header_.protection;
  protection.secret_data = read_blob(body);
  const Bytes type = body.take(body.le32());
  protection.key_id = read_blob(body);
  protection.license_url = read_blob(body);
  keep_protection(KWMFD_PROTECTION_CONTENT, protection.content_object);
  return body.ok() && type.size() <= kMaxProtectionType;
}

// 3.15.
bool ObjectWalk::read_extended_encryption(ByteReader body) {
  header_.protection.extended_data = read_blob(body);
  keep_protection(KWMFD_PROTECTION_EXTENDED, header_.protection.extended_object);
  return body.ok();
}

bool ObjectWalk::read_protection_system(ByteReader body) {
  body.skip(sizeof(kwmf_guid) + sizeof(uint32_t));  // the system and its version
  header_.protection.system_data = read_blob(body);
  keep_protection(KWMFD_PROTECTION_SYSTEM, header_.protection.system_object);
  return body.ok();
}

void ObjectWalk::keep_protection(int kind, Array<uint8_t>& home) {
  header_.protection.kinds |= kind;
  header_.protection.encrypted = 1;
  home = std::move(body_);
}

void ObjectWalk::finish() {
  for (Track& track : std::span(header_.tracks, header_.track_count)) {
    ExtendedProperties& extended = track.extended;
    if (const auto found = std::move(extended_[track.number])) extended = std::move(*found);
    if (track.kind != KWMFD_STREAM_AUDIO) continue;
    if (extended.frame_time == 0) extended.frame_time = block_duration(track);
    if (language_count_ > 0) {
      track.language =
          language_code(languages_[extended.language_index < language_count_ ? extended.language_index : 0]);
    }
  }
  if (const char* path = file_name(ops_); path && header_.index.rows() == 0) header_.index.read_sidecar(path);
  header_.index.set_preroll(header_.preroll);
}

bool has_header_and_data(FileReader& file) {
  const ObjectHeader header = read_object_header(file);
  if (file.ok() && !header.is(KWMF_GUID_HDR)) return fail("wmf header parsing failed, mismatched object_id");
  file.seek(saturate<int64_t>(header.size));
  return (read_object_header(file).is(KWMF_GUID_DATA) && file.ok()) || fail("wmf header parsing failed");
}

}  // namespace

ObjectHeader read_object_header(FileReader& file) {
  ObjectHeader object;
  file.read(&object.id, sizeof object.id);
  object.size = file.le64();
  return object;
}

int read_header(const kcmn_fal_ops& ops, Header& header) {
  FileReader file;
  if (!file.open(ops)) return KWMFD_ERR_STATE;
  if (!has_header_and_data(file)) {
    fail("This file is not wmf format.");
    return KWMFD_ERR_FORMAT;
  }
  ObjectWalk walk(ops, file, header);
  if (!walk.run()) {
    fail("header parsing error");
    return KWMFD_ERR_FORMAT;
  }
  walk.finish();
  return KPIX_PARSER_OK;
}

}  // namespace kpix::asf
