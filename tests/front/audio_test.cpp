// Bare audio files through the public interface.
#include <cmath>
#include <map>
#include <set>
#include <span>

#include "front/kpix_formats.h"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

TEST(AudioFile, TheNameMp3IsOnlyAFirstGuess) {
  const TemporaryFile video(read_file(media_path("front/clip.mp4")), "clip.MP3");
  MediaFile retried(video.path());
  EXPECT_EQ(retried.details.media_type, KPIX_MEDIA_MP4);
  EXPECT_EQ(retried.extract().result, KPIX_OK);

  const TemporaryFile sound(read_file(media_path("audio/layer2.mp2")), "sound.mp3");
  const MediaFile layer2(sound.path());
  EXPECT_EQ(layer2.details.media_type, 304);
  EXPECT_EQ(layer2.details.aud[0].codec_id, 304);
}

TEST(AudioFile, DescribesItsOneStream) {
  const struct {
    std::string name;
    int media_type, codec_id, sample_rate, channels, bits, detail;
    int milliseconds;
  } cases[] = {
      {"cover.mp3", 305, 305, 44100, 2, 16, 0, 1500},
      {"variable.mp3", 305, 305, 44100, 1, 16, 1, 1500},
      {"stereo.aac", 2007, 306, 44100, 2, 16, 1, 1500},
      {"six.flac", 322, 322, 44100, 6, 24, 0, 500},
  };
  for (const auto& [name, media_type, codec_id, sample_rate, channels, bits, detail, milliseconds] : cases) {
    SCOPED_TRACE(name);
    const MediaFile file(media_path("audio/" + name));
    const kpix_aud_desc& audio = file.details.aud[0];
    EXPECT_EQ(file.details.audio_count, 1);
    EXPECT_EQ(std::tuple(file.details.media_type, audio.codec_id, audio.sample_rate, audio.channels,
                         audio.bits_per_sample, audio.detail),
              std::tuple(media_type, codec_id, sample_rate, channels, bits, detail));
    // Encoders add up to two frames.
    EXPECT_THAT(file.details.duration - ms(milliseconds),
                testing::AllOf(testing::Ge(0), testing::Lt(ms(53))));
  }
}

TEST(AudioFile, HandsOutItsCoverButCannotDecodeIt) {
  MediaFile file(media_path("audio/cover.mp3"));
  EXPECT_EQ(file.details.aud[0].bits_per_second, 128000);
  EXPECT_EQ(file.tag(KPIX_TAG_TITLE), "Title");
  ASSERT_EQ(file.details.picture_count, 1);
  EXPECT_EQ(file.details.img[0].width, 48);

  kpix_request request = {};
  kpix_frame frame;
  ASSERT_EQ(kpix_mp123_extract(file.handle, &request, &frame, nullptr), KPIX_OK);
  EXPECT_EQ(Data(frame.data, frame.data + frame.size), read_file(media_path("audio/cover.jpg")));
  EXPECT_EQ(frame.codec_id, KPIX_PIC_JPEG);

  Picture picture(16, 16);
  kpix_time landed;
  EXPECT_EQ(kpix_extract(file.handle, &request, &picture.image, &landed), KPIX_ERR_FAIL);
  request.stream = 1;
  EXPECT_EQ(kpix_mp123_extract(file.handle, &request, &frame, nullptr), KPIX_ERR_ARG);
}

// Whatever the source, also where the file is only the head of a longer one.
TEST(AudioFile, RealFilesWithHeadersAgreeWithFfprobe) {
  KPIX_NEEDS_CORPUS();
  constexpr kpix_time kSecond = ms(1000);
  const struct {
    std::string name;
    kpix_time duration_step;  // the parser rounds down to this
    int rate_factor = 1;      // ffprobe counts DSD in bytes
  } cases[] = {
      {"alaw.wav", kSecond},
      {"float64.wav", kSecond},
      {"ms_adpcm.wav", kSecond},
      {"pcm24_info_tags.wav", kSecond},
      {"pcm8_id3_chunk.wav", kSecond},
      {"ape_380.ape", ms(1)},
      {"mac-396.ape", ms(1)},
      {"mac-399-tagged.ape", ms(1)},
      {"2822400-1ch-0s-silence.dsf", kSecond, 8},
      {"dsf_id3_cover.dsf", kSecond, 8},
      {"dst-64fs44-2ch.dff", 10, 8},
  };
  for (const auto& [name, step, rate_factor] : cases) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path("audio/" + name);
    const auto probed =
        ffprobe(path, "-select_streams a:0 -show_entries stream=sample_rate,channels,duration");
    ASSERT_EQ(probed.size(), 3u);
    for (const Source source : kAllSources) {
      const kpix_details details = MediaFile(path, source).details;
      EXPECT_EQ(details.aud[0].sample_rate, std::stoi(probed[0]) * rate_factor);
      EXPECT_EQ(details.aud[0].channels, std::stoi(probed[1]));
      EXPECT_EQ(details.duration / step, std::llround(std::stod(probed[2]) * kSecond) / step);
    }
  }
}

// A text in UTF-8, up to its first NUL, as ffprobe prints it.
std::string utf8_of(const kpix_tag_text& text) {
  const bool wide = text.encoding == KPIX_TEXT_UTF16LE || text.encoding == KPIX_TEXT_UTF16BE;
  const auto unit = [&](int i) -> uint32_t {
    if (!wide) return text.data[i];
    const int low = text.encoding == KPIX_TEXT_UTF16BE;
    return text.data[i + low] | text.data[i + 1 - low] << 8;
  };
  std::string out;
  for (int i = 0; i + wide < text.length; i += 1 + wide) {
    uint32_t c = unit(i);
    if (c == 0) break;
    if (text.encoding == KPIX_TEXT_UTF8 || c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.length) {
      i += 2;
      c = 0x10000 + ((c - 0xD800) << 10 | (unit(i) - 0xDC00));
    }
    int tail = c >= 0x10000 ? 3 : c >= 0x800 ? 2 : 1;
    out += static_cast<char>((0xF00 >> tail) | c >> 6 * tail);
    while (tail-- > 0) out += static_cast<char>(0x80 | (c >> 6 * tail & 0x3F));
  }
  return out;
}

// Each file of the folder is refused for a reason of its own, or has ffprobe's stream, texts and covers.
// Durations are compared where ffprobe reads them the same way: above, and in the tests of each parser.
TEST(AudioFile, EveryRealFileHasFfprobesStreamTextsAndCovers) {
  KPIX_NEEDS_CORPUS();
  const std::map<std::string, int> refused = {
      {"audio/free_format.mp3", KPIX_ERR_FAIL},            // no bit rate in the header
      {"audio/mac-399-id3v2.ape", KPIX_ERR_UNKNOWN_TYPE},  // an ID3v2 tag comes before "MAC "
      {"audio/rf64.wav", KPIX_ERR_UNKNOWN_TYPE},           // "RF64" in place of "RIFF"
  };
  // Their adapters give no tags, though ffprobe finds a cover.
  const std::set<int> untagged = {KPIX_MEDIA_AAC, KPIX_MEDIA_WAV, KPIX_MEDIA_QCP, KPIX_MEDIA_APE};
  const std::set<std::string> other_texts = {
      "audio/bear_with_id3.flac",  // the ID3v2 tag in front of "fLaC" is passed unread
      "audio/id3v1_cp1251.mp3",    // ffprobe replaces the bytes of the code page
  };
  for (const std::string& name : corpus_files("audio")) {
    SCOPED_TRACE(name);
    const std::string path = corpus_path(name);
    const MediaFile file(path);
    if (const auto reason = refused.find(name); reason != refused.end()) {
      EXPECT_EQ(file.error, reason->second);
      continue;
    }
    ASSERT_EQ(file.error, KPIX_OK);
    const kpix_details& details = file.details;
    const bool dsd = details.aud[0].codec_id == KPIX_CODEC_DSD;  // ffprobe counts bytes of 8 samples
    const bool adif = details.media_type == KPIX_MEDIA_AAC && details.aud[0].detail == KPIX_AUDIO_AAC_ADIF;
    if (!adif) {  // which ffprobe misreads
      EXPECT_THAT(ffprobe(path, "-select_streams a:0 -show_entries stream=sample_rate,channels"),
                  testing::ElementsAre(std::to_string(details.aud[0].sample_rate / (dsd ? 8 : 1)),
                                       std::to_string(details.aud[0].channels)));
    }
    std::vector<std::string> covers;
    if (!untagged.contains(details.media_type) && details.tags) {
      for (const kpix_tag_pic& cover : std::span(details.tags->pictures, details.tags->picture_count)) {
        covers.push_back("MD5:" + md5(Data(cover.data, cover.data + cover.size)));
      }
      EXPECT_EQ(covers,
                ffprobe(path, "-select_streams v -show_entries packet=data_hash -show_data_hash MD5"));
      if (!other_texts.contains(name)) {
        for (const auto& [field, key] :
             {std::pair(KPIX_TAG_TITLE, "title"), {KPIX_TAG_ARTIST, "artist"}, {KPIX_TAG_ALBUM, "album"}}) {
          const auto value = ffprobe(path, std::string("-show_entries format_tags=") + key);
          EXPECT_EQ(utf8_of(details.tags->text[field]), value.empty() ? "" : value[0]) << key;
        }
      }
    } else {
      EXPECT_EQ(details.tags, nullptr);
    }
    EXPECT_EQ(details.picture_count, std::min<int>(covers.size(), KPIX_MAX_PICTURES));
  }
}

}  // namespace
}  // namespace kpix::test
