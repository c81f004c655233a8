// The Tracks element (RFC 9559, 5.1.4).
#include <array>

#include "parsers/matroska/demuxer.hpp"

namespace kpix::matroska {
namespace {

constexpr Field kTrackFields[] = {
    KMKVD_FIELD(kTrackNumber, kmkvd_track, number, kNumber),
    KMKVD_FIELD(kTrackUid, kmkvd_track, uid, kLow32),
    KMKVD_FIELD(kTrackType, kmkvd_track, type, kNumber),
    KMKVD_FIELD(kFlagEnabled, kmkvd_track, flag_enabled, kNumber),
    KMKVD_FIELD(kFlagDefault, kmkvd_track, flag_default, kNumber),
    KMKVD_FIELD(kFlagForced, kmkvd_track, flag_forced, kNumber),
    KMKVD_FIELD(kFlagLacing, kmkvd_track, flag_lacing, kNumber),
    KMKVD_FIELD(kMinCache, kmkvd_track, min_cache, kNumber),
    KMKVD_FIELD(kMaxCache, kmkvd_track, max_cache, kNumber),
    KMKVD_FIELD(kDefaultDuration, kmkvd_track, default_duration, kNumber),
    KMKVD_FIELD(kMaxBlockAdditionId, kmkvd_track, max_block_addition_id, kNumber),
    KMKVD_FIELD(kName, kmkvd_track, name, kText),
    KMKVD_FIELD(kLanguage, kmkvd_track, language, kText),
    KMKVD_FIELD(kCodecId, kmkvd_track, codec_id, kText),
    KMKVD_FIELD(kCodecName, kmkvd_track, codec_name, kText),
    KMKVD_FIELD(kAttachmentLink, kmkvd_track, attachment_link, kNumber),
    KMKVD_FIELD(kTrackOverlay, kmkvd_track, overlay, kNumber),
    KMKVD_FIELD(kCodecDelay, kmkvd_track, codec_delay, kLow32),
    KMKVD_FIELD(kSeekPreRoll, kmkvd_track, seek_pre_roll, kLow32),
};

constexpr Field kVideoFields[] = {
    KMKVD_FIELD(kPixelWidth, kmkvd_video, pixel_width, kNumber),
    KMKVD_FIELD(kPixelHeight, kmkvd_video, pixel_height, kNumber),
    KMKVD_FIELD(kPixelCropBottom, kmkvd_video, crop_bottom, kNumber),
    KMKVD_FIELD(kPixelCropTop, kmkvd_video, crop_top, kNumber),
    KMKVD_FIELD(kPixelCropLeft, kmkvd_video, crop_left, kNumber),
    KMKVD_FIELD(kPixelCropRight, kmkvd_video, crop_right, kNumber),
    KMKVD_FIELD(kDisplayWidth, kmkvd_video, display_width, kNumber),
    KMKVD_FIELD(kDisplayHeight, kmkvd_video, display_height, kNumber),
    KMKVD_FIELD(kDisplayUnit, kmkvd_video, display_unit, kNumber),
};

// The members have the order of their IDs.
constexpr auto kColourFields = [] {
  std::array<Field, kMaxFall - kMatrixCoefficients + 1> fields = {};
  Field field = KMKVD_FIELD(kMatrixCoefficients, kmkvd_colour, matrix_coefficients, kLow32);
  for (Field& next : fields) {
    next = field;
    ++field.id;
    field.offset += field.size;
  }
  return fields;
}();
static_assert(kColourFields.back().offset == offsetof(kmkvd_colour, max_fall));

constexpr kmkvd_chromaticity* kmkvd_mastering::*kPoints[] = {&kmkvd_mastering::red, &kmkvd_mastering::green,
                                                             &kmkvd_mastering::blue, &kmkvd_mastering::white};

constexpr Field kAudioFields[] = {
    KMKVD_FIELD(kChannels, kmkvd_audio, channels, kNumber),
    KMKVD_FIELD(kBitDepth, kmkvd_audio, bit_depth, kNumber),
};

constexpr Field kEncodingFields[] = {
    KMKVD_FIELD(kContentEncodingOrder, kmkvd_encoding, order, kNumber),
    KMKVD_FIELD(kContentEncodingType, kmkvd_encoding, type, kNumber),
};

constexpr Field kCompressionFields[] = {KMKVD_FIELD(kContentCompAlgo, kmkvd_compression, algorithm, kNumber)};

// Gives a null pointer a cleared record on the C heap.
template <class T>
bool provide(T*& record) {
  if (Array<T> block; !record && block.resize(1)) record = block.release();
  return record != nullptr;
}

template <class T>
void discard(T* block) {
  const Array<T> owner = Array<T>::adopt(block, 0);
}

bool read_bounded(ElementReader& file, const Element& element, float max, float& member) {
  double value = member;
  if (!file.real(element, value)) return false;
  if (value >= 0 && value <= max) member = static_cast<float>(value);
  return true;
}

bool read_mastering(ElementReader& file, kmkvd_mastering& mastering) {
  constexpr float kMaxLuminanceMax = 9999.99f, kMaxLuminanceMin = 999.9999f;
  return file.walk(element_of(mastering), Sizes::kLenient, [&](const Element& child) {
    if (child.id == kLuminanceMax) {
      return read_bounded(file, child, kMaxLuminanceMax, mastering.luminance_max);
    }
    if (child.id == kLuminanceMin) {
      return read_bounded(file, child, kMaxLuminanceMin, mastering.luminance_min);
    }
    if (child.id < kPrimaryRChromaticityX || child.id > kWhitePointChromaticityY) return true;
    const uint32_t coordinate = child.id - kPrimaryRChromaticityX;
    kmkvd_chromaticity*& point = mastering.*kPoints[coordinate / 2];
    return provide(point) && read_bounded(file, child, 1, coordinate % 2 ? point->y : point->x);
  });
}

bool read_colour(ElementReader& file, kmkvd_colour& colour) {
  for (const Field& field : kColourFields) {
    store_le<int64_t>(reinterpret_cast<uint8_t*>(&colour) + field.offset, KMKVD_COLOUR_UNSET);
  }
  return file.walk(element_of(colour), Sizes::kLenient, [&](const Element& child) {
    if (child.id != kMasteringMetadata) return file.field(child, kColourFields, &colour);
    return provide(colour.mastering) && read_mastering(file, place(*colour.mastering, child));
  });
}

bool read_video(ElementReader& file, kmkvd_video& video) {
  return file.walk(element_of(video), Sizes::kLenient, [&](const Element& child) {
    if (child.id != kColour) return file.field(child, kVideoFields, &video);
    return provide(video.colour) && read_colour(file, place(*video.colour, child));
  });
}

bool read_audio(ElementReader& file, kmkvd_audio& audio) {
  constexpr int kDefaultFrequency = 8000;
  audio.channels = 1;
  double frequency = kDefaultFrequency;
  const bool read = file.walk(element_of(audio), Sizes::kBelow2G, [&](const Element& child) {
    return child.id == kSamplingFrequency ? file.real(child, frequency)
                                          : file.field(child, kAudioFields, &audio);
  });
  audio.frequency = audio.output_frequency = truncate_real<int32_t>(frequency);
  return read;
}

bool read_compression(ElementReader& file, kmkvd_compression& compression) {
  compression.algorithm = 0;
  const bool read = file.walk(element_of(compression), Sizes::kLenient, [&](const Element& child) {
    if (child.id != kContentCompSettings) return file.field(child, kCompressionFields, &compression);
    return file.binary(child, compression.settings, compression.settings_size);
  });
  return read && compression.algorithm == KMKVD_HEADER_STRIPPING;
}

bool read_encoding(ElementReader& file, kmkvd_encoding& encoding) {
  return file.walk(element_of(encoding), Sizes::kLenient, [&](const Element& child) {
    if (child.id == kContentCompression) return read_compression(file, place(encoding.compression, child));
    return child.id != kContentEncryption && file.field(child, kEncodingFields, &encoding);
  });
}

bool read_encodings(ElementReader& file, kmkvd_content_encoding& encodings) {
  return file.walk(element_of(encodings), Sizes::kBelow2G, [&](const Element& child) {
    return child.id != kContentEncoding || ++encodings.count > 1 ||
           read_encoding(file, place(encodings.first, child));
  });
}

bool read_track_scale(ElementReader& file, const Element& element, kmkvd_track& track) {
  double scale = 0;
  const bool read = file.real(element, scale);
  track.timecode_scale = truncate_real<uint32_t>(scale);
  return read;
}

bool read_track_entry(ElementReader& file, kmkvd_track& track) {
  std::strcpy(track.language, "eng");
  return file.walk(element_of(track), Sizes::kAsGiven, [&](Element& child) {
    if (child.id == kTrackType && child.size > kMaxNumberLength) child.size = 1;
    switch (child.id) {
      case kVideo: return read_video(file, place(track.video, child));
      case kAudio: return read_audio(file, place(track.audio, child));
      case kContentEncodings: return read_encodings(file, place(track.encoding, child));
      case kCodecPrivate: return file.binary(child, track.codec_private, track.codec_private_size);
      case kTrackTimecodeScale: return read_track_scale(file, child, track);
      default: return file.field(child, kTrackFields, &track);
    }
  });
}

}  // namespace

Track::~Track() {
  discard(codec_private);
  discard(encoding.first.compression.settings);
  if (kmkvd_mastering* mastering = video.colour ? video.colour->mastering : nullptr) {
    for (const auto point : kPoints) discard(mastering->*point);
    discard(mastering);
  }
  discard(video.colour);
}

bool read_tracks(Demuxer& demuxer, ElementReader& file, const Element& tracks) {
  return file.walk(tracks, Sizes::kBelow2G, [&](const Element& child) {
    if (child.id != kTrackEntry) return true;
    if (demuxer.stream_count == kMaxTracks) return false;
    Owner<Stream> stream = make_owner<Stream>(demuxer, demuxer.stream_count);
    if (!stream) return false;
    if (read_track_entry(file, place(stream->track, child))) {
      set_up_codec(*stream);
      demuxer.streams[demuxer.stream_count++] = std::move(stream);
    }
    return true;
  });
}

}  // namespace kpix::matroska

using namespace kpix::matroska;

int parse_track(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* tracks) {
  return read_into_handle(handle, ops, file, tracks, read_tracks);
}

int parse_track_entry(const kcmn_fal_ops* ops, void* file, kmkvd_track* track) {
  return read_record(ops, file, track, read_track_entry);
}

int parse_video(const kcmn_fal_ops* ops, void* file, kmkvd_video* video) {
  return read_record(ops, file, video, read_video);
}

int parse_audio(const kcmn_fal_ops* ops, void* file, kmkvd_audio* audio) {
  return read_record(ops, file, audio, read_audio);
}

int parse_colour(const kcmn_fal_ops* ops, void* file, kmkvd_colour* colour) {
  return read_record(ops, file, colour, read_colour);
}

int parse_mastering_metadata(const kcmn_fal_ops* ops, void* file, kmkvd_mastering* mastering) {
  return read_record(ops, file, mastering, read_mastering);
}

int parse_contentencodings(const kcmn_fal_ops* ops, void* file, kmkvd_content_encoding* encodings) {
  return read_record(ops, file, encodings, read_encodings);
}

int parse_contentencoding(const kcmn_fal_ops* ops, void* file, kmkvd_encoding* encoding) {
  return read_record(ops, file, encoding, read_encoding);
}

int parse_contentcomp(const kcmn_fal_ops* ops, void* file, kmkvd_compression* compression) {
  return read_record(ops, file, compression, read_compression);
}
