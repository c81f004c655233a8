// What is compared with what.
//
//   kpix_bench MEDIA_FOLDER [Google Benchmark's options]
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>

#include <libyuv.h>

#include "bench/jobs.hpp"
#include "bench/report.hpp"
#include "front/kpix.h"
#include "imgp/conv/kimgp_conv.h"
#include "imgp/resize/kimgp_rsz.h"

namespace kpix::bench {
namespace {

std::string media;

// The scalers differ, so this only catches a wrong or missing picture.
bool look_alike(const Thumbnail& a, const Thumbnail& b) {
  constexpr double kLargestMeanError = 12;
  double error = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) error += std::abs(a.rgba[i] - b.rgba[i]);
  return a.made && b.made && error <= kLargestMeanError * static_cast<double>(a.rgba.size());
}

Job thumbnail_job(decltype(&ours::thumbnail) make, const std::string& path, double seconds) {
  return [=, out = std::make_shared<Thumbnail>()] {
    make(path, seconds, *out);
    return out->made;
  };
}

std::string kilobytes_read(const Job& job) {
  const auto total = [] {
    std::string name;
    int64_t count = 0;
    std::ifstream("/proc/self/io") >> name >> count;
    return count;
  };
  const int64_t before = total();
  job();
  return std::to_string((total() - before) / 1000);
}

// The peer is sent to the key frame that we land on, so that both decode the same one.
Contest thumbnails(const std::string& path) {
  constexpr double kRounding = 0.02;
  Thumbnail mine, theirs;
  ours::thumbnail(path, kMiddle, mine);
  const double seconds = mine.landed_seconds > 0 ? mine.landed_seconds + kRounding : 0;
  peer::thumbnail(path, seconds, theirs);
  if (!look_alike(mine, theirs)) return {};
  Contest contest = {thumbnail_job(ours::thumbnail, path, kMiddle),
                     thumbnail_job(peer::thumbnail, path, seconds)};
  contest.remark = "read " + kilobytes_read(contest.ours) + " kB against " + kilobytes_read(contest.peer);
  return contest;
}

void add_thumbnail(const std::string& decoder, const std::string& path) {
  add_row("thumbnail/" + decoder + path.substr(path.rfind('/')), 1.0, [=] { return thumbnails(path); });
}

void add_generated_thumbnails() {
  const char* const clips[][3] = {
      {"h264_cabac", "h264/cabac_1080p", "mp4"}, {"h264_cabac", "h264/cabac_2160p", "mp4"},
      {"h264_cavlc", "h264/cavlc_1080p", "mp4"}, {"h264_cavlc", "h264/cavlc_2160p", "mp4"},
      {"mpeg4", "others/mpeg4_720p", "mp4"},     {"h263", "others/h263_576p", "3gp"},
      {"h263", "others/sorenson_480p", "flv"},   {"msmpeg4", "others/msmpeg4_480p", "avi"},
      {"wmv7", "others/wmv7_480p", "wmv"},       {"wmv8", "others/wmv8_720p", "wmv"},
      {"rv12", "others/rv1_480p", "rm"},         {"rv12", "others/rv2_480p", "rm"},
      {"vp8", "others/vp8_720p", "webm"},
  };
  for (const auto& [decoder, stem, type] : clips) {
    for (const char* rate : {"_low.", "_high."}) add_thumbnail(decoder, media + "/" + stem + rate + type);
  }
}

// No encoder at hand writes VC-1 or RealVideo 3 and 4, so these are their only rows.
void add_real_thumbnails(const std::string& corpus) {
  const char* const files[][2] = {
      {"h264_cabac", "mp4/h264_bbb_prog_10s.mp4"},
      {"h264_cavlc", "mp4/timecode-short-h264-baseline.mp4"},
      {"mpeg4", "avi/divx5_mp3.avi"},
      {"h263", "mp4/h263_cif_amr.3gp"},
      {"msmpeg4", "asf/mp43_timecode.wmv"},
      {"wmv7", "asf/timecode-short-wmv7.wmv"},
      {"wmv8", "asf/wmv8_x8intra.wmv"},
      {"vc1", "asf/timecode-short-wmv9.wmv"},
      {"vc1", "asf/timecode-short-vc1-adv.wmv"},
      {"vc1", "asf/wmv3_360x264.wmv"},
      {"rv12", "realmedia/rv20_RLG2_19.rm"},
      {"rv34", "realmedia/rv30_RLV8_19.rm"},
      {"rv34", "realmedia/rv40_spygames-2MB.rmvb"},
      {"vp8", "matroska/vp8_cover_tags.webm"},
  };
  for (const auto& [decoder, name] : files) add_thumbnail(decoder, corpus + "/" + name);
}

// Our whole job against the decoding alone.
void add_bridge(const std::string& name, decltype(&bare::hevc) decode) {
  add_row("bridge/" + name, 1.1, [=, path = media + "/others/" + name]() -> Contest {
    return {thumbnail_job(ours::thumbnail, path, kMiddle),
            [=, frame = peer::key_frame(path)] { return decode(frame); }};
  });
}

void add_file_rows() {
  for (const std::string type : {"mp4", "mkv", "avi", "flv", "wmv", "rm", "mp3"}) {
    add_row("details/" + type, 0.5, [path = media + "/files/minute." + type]() -> Contest {
      return {[=] { return ours::details(path); }, [=] { return peer::details(path); }};
    });
  }
  for (const std::string type : {"mp4", "mkv", "avi"}) {
    add_row("two_hours/" + type, 1.0, [=] { return thumbnails(media + "/files/two_hours." + type); });
  }
}

std::shared_ptr<kimgp_image> noise_picture(int width, int height, int format) {
  const std::shared_ptr<kimgp_image> picture(new kimgp_image, [](kimgp_image* image) {
    kpixc_dbuf_free(image);
    delete image;
  });
  (format == KIMGP_FMT_YUV420 ? kpixc_dbuf_alloc_yuv : kpixc_dbuf_alloc_rgb)(width, height, format,
                                                                             picture.get());
  for (int k = 0; k < 3; ++k)
    std::generate_n(picture->plane[k], picture->stride[k] * picture->h[k], std::minstd_rand());
  return picture;
}

void add_image_rows() {
  add_row("image/yuv420_to_rgba_1080p", 2.0, []() -> Contest {
    const auto in = noise_picture(1920, 1080, KIMGP_FMT_YUV420),
               out = noise_picture(1920, 1080, KIMGP_FMT_RGBA8888);
    return {[=] { return kimgp_csc(in.get(), out.get()) == KIMGP_OK; },
            [=] {
              return libyuv::I420ToABGR(in->plane[0], in->stride[0], in->plane[1], in->stride[1],
                                        in->plane[2], in->stride[2], out->plane[0], out->stride[0], in->w[0],
                                        in->h[0]) == 0;
            },
            "libyuv"};
  });
  add_row("image/shrink_1080p", 1.5, []() -> Contest {
    const auto in = noise_picture(1920, 1080, KIMGP_FMT_YUV420);
    const auto out = noise_picture(kThumbnailWidth, kThumbnailHeight, KIMGP_FMT_YUV420);
    return {[=] { return kimgp_rsz(in.get(), out.get()) == KIMGP_OK; },
            [=] {
              return libyuv::I420Scale(in->plane[0], in->stride[0], in->plane[1], in->stride[1], in->plane[2],
                                       in->stride[2], in->w[0], in->h[0], out->plane[0], out->stride[0],
                                       out->plane[1], out->stride[1], out->plane[2], out->stride[2],
                                       out->w[0], out->h[0], libyuv::kFilterBilinear) == 0;
            },
            "libyuv"};
  });
}

}  // namespace
}  // namespace kpix::bench

int main(int argc, char** argv) {
  using namespace kpix::bench;
  if (argc < 2) return EXIT_FAILURE;
  media = argv[1];
  add_generated_thumbnails();
  if (const char* corpus = std::getenv("KPIX_CORPUS"); corpus && *corpus) add_real_thumbnails(corpus);
  for (const std::string rate : {"low", "high"}) {
    add_bridge("hevc_1080p_" + rate + ".mp4", bare::hevc);
    add_bridge("vp9_1080p_" + rate + ".webm", bare::vp9);
  }
  add_file_rows();
  add_image_rows();
  run_rows(argc - 1, argv + 1);
}
