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

// Set by main before the rows are added, and not changed after that, since some rows read it only
// when they run.
std::string media;

// The scalers differ, so this only catches a wrong or missing picture.
bool look_alike(const Thumbnail& a, const Thumbnail& b) {
  constexpr double kLargestMeanError = 12;
  double error = 0;
  // Sums over all four channels of each pixel. For 320 by 180 that is 230400 bytes, so the sum may
  // reach 2764800.
  for (size_t i = 0; i < a.rgba.size(); ++i) error += std::abs(a.rgba[i] - b.rgba[i]);
  return a.made && b.made && error <= kLargestMeanError * static_cast<double>(a.rgba.size());
}

// The output is allocated once, outside the timing, and copies of the job share it. Both sides fit
// `make`, as their functions have the same signature.
Job thumbnail_job(decltype(&ours::thumbnail) make, const std::string& path, double seconds) {
  return [=, out = std::make_shared<Thumbnail>()] {
    make(path, seconds, *out);
    return out->made;
  };
}

int64_t kilobytes_read(const Job& job) {
  const auto total = [] {
    std::string name;
    int64_t count = 0;
    // The first line of this file is a label and the bytes that the process has asked for through
    // read calls, whether they came from the disk or from the page cache.
    std::ifstream("/proc/self/io") >> name >> count;
    return count;
  };
  const int64_t before = total();
  job();
  // In kB of 1000 bytes, rounded down.
  return (total() - before) / 1000;
}

// The peer is sent to the key frame that we land on, so that both decode the same one.
Contest thumbnails(const std::string& path) {
  constexpr double kRounding = 0.02;
  Thumbnail mine, theirs;
  ours::thumbnail(path, kMiddle, mine);
  // Asks a little past the key frame, because the peer seeks backward and a time rounded down
  // would land on the one before: for 5 seconds it gets 5.02. Zero stays zero, and the peer then
  // starts from the beginning.
  const double seconds = mine.landed_seconds > 0 ? mine.landed_seconds + kRounding : 0;
  peer::thumbnail(path, seconds, theirs);
  // A contest without jobs makes `measure` skip the row, so two different pictures are never timed
  // against each other.
  if (!look_alike(mine, theirs)) return {};
  Contest contest = {thumbnail_job(ours::thumbnail, path, kMiddle),
                     thumbnail_job(peer::thumbnail, path, seconds)};
  // These are extra runs ahead of the timed ones, so the counting does not disturb the times.
  contest.ours_read_kb = kilobytes_read(contest.ours);
  contest.peer_read_kb = kilobytes_read(contest.peer);
  contest.remark =
      "read " + std::to_string(contest.ours_read_kb) + " kB against " + std::to_string(contest.peer_read_kb);
  return contest;
}

void add_thumbnail(const std::string& decoder, const std::string& path, const Line& line = {}) {
  // The last part of the path keeps its slash: `vp8` and `/m/others/vp8_720p_low.webm` give
  // `thumbnail/vp8/vp8_720p_low.webm`. The path must hold a slash, since substr throws when rfind
  // finds none.
  add_row("thumbnail/" + decoder + path.substr(path.rfind('/')), 1.0, line, [=] { return thumbnails(path); });
}

void add_generated_thumbnails() {
  // Decoder, path without rate and type, type, and README line. Each entry makes two rows, low and
  // high, that share the line. Entries with the same decoder are one in the mean, so `h264_cabac`
  // brings four ratios but weighs as much as `vp8` with two.
  const char* const clips[][4] = {
      {"h264_cabac", "h264/cabac_1080p", "mp4", "H.264 CABAC, 1080p"},
      {"h264_cabac", "h264/cabac_2160p", "mp4", "H.264 CABAC, 2160p"},
      {"h264_cavlc", "h264/cavlc_1080p", "mp4", "H.264 CAVLC, 1080p"},
      {"h264_cavlc", "h264/cavlc_2160p", "mp4", "H.264 CAVLC, 2160p"},
      {"mpeg4", "others/mpeg4_720p", "mp4", "MPEG-4 Part 2, 720p"},
      {"h263", "others/h263_576p", "3gp", "H.263, 576p"},
      {"h263", "others/sorenson_480p", "flv", "Sorenson H.263, 480p"},
      {"msmpeg4", "others/msmpeg4_480p", "avi", "MS-MPEG4 v3, 480p"},
      {"wmv7", "others/wmv7_480p", "wmv", "WMV7, 480p"},
      {"wmv8", "others/wmv8_720p", "wmv", "WMV8, 720p"},
      {"rv12", "others/rv1_480p", "rm", "RealVideo 1, 480p"},
      {"rv12", "others/rv2_480p", "rm", "RealVideo 2, 480p"},
      {"vp8", "others/vp8_720p", "webm", "VP8, 720p"},
  };
  for (const auto& [decoder, stem, type, job] : clips) {
    for (const char* rate : {"_low.", "_high."}) {
      add_thumbnail(decoder, media + "/" + stem + rate + type, {.job = job});
    }
  }
}

// The clips that the speed targets are set on: a moving picture with grain, as fast encoder settings code it.
// They stay out of the geometric mean, which stands for the still pictures above.
void add_grainy_thumbnails() {
  const struct {
    const char* job;
    double limit;
    std::vector<std::string> clips;
  } lines[] = {
      {"H.264 CABAC, 1080p moving with grain, crf 23 and 10",
       0.60,
       {"cabac_1080p_crf23.mp4", "cabac_1080p_crf10.mp4"}},
      {"H.264 CAVLC, 1080p moving with grain, crf 23 and 10",
       0.55,
       {"cavlc_1080p_crf23.mp4", "cavlc_1080p_crf10.mp4"}},
      {"VP8, 1080p moving with grain, q 30 and 8", 0.70, {"vp8_1080p_q30.webm", "vp8_1080p_q8.webm"}},
      {"MPEG-4 Part 2, 720p moving with grain, `-q:v 2`", 0.55, {"mpeg4_720p_q2.mp4"}},
  };
  for (const auto& [job, limit, clips] : lines) {
    for (const std::string& clip : clips) {
      // It is the prefix that keeps these rows out of the mean, as the table gathers only names
      // that begin with `thumbnail/`.
      add_row("grainy/" + clip, limit, {.job = job},
              [path = media + "/grainy/" + clip] { return thumbnails(path); });
    }
  }
}

// No encoder at hand writes VC-1 or RealVideo 3 and 4, so these are their only rows.
void add_real_thumbnails(const std::string& corpus) {
  const Line vc1 = {.job = "VC-1, three real files", .as_range = true};
  const Line rv34 = {.job = "RealVideo 3 and 4, real files"};
  // Rows with an empty line are left out of the README's table, but their ratios still count
  // towards the mean of their decoder.
  const struct {
    const char* decoder;
    const char* name;
    Line line;
  } files[] = {
      {"h264_cabac", "mp4/h264_bbb_prog_10s.mp4", {}},
      {"h264_cavlc", "mp4/timecode-short-h264-baseline.mp4", {}},
      {"mpeg4", "avi/divx5_mp3.avi", {}},
      {"h263", "mp4/h263_cif_amr.3gp", {}},
      {"msmpeg4", "asf/mp43_timecode.wmv", {}},
      {"wmv7", "asf/timecode-short-wmv7.wmv", {}},
      {"wmv8", "asf/wmv8_x8intra.wmv", {}},
      {"vc1", "asf/timecode-short-wmv9.wmv", vc1},
      {"vc1", "asf/timecode-short-vc1-adv.wmv", vc1},
      {"vc1", "asf/wmv3_360x264.wmv", vc1},
      {"rv12", "realmedia/rv20_RLG2_19.rm", {}},
      {"rv34", "realmedia/rv30_RLV8_19.rm", rv34},
      {"rv34", "realmedia/rv40_spygames-2MB.rmvb", rv34},
      {"vp8", "matroska/vp8_cover_tags.webm", {}},
  };
  for (const auto& [decoder, name, line] : files) add_thumbnail(decoder, corpus + "/" + name, line);
}

// Our whole job against the decoding alone.
void add_bridge(const std::string& name, const Line& line, decltype(&bare::hevc) decode) {
  // Our side also opens, seeks and scales, and may take a tenth longer than the bare decoding for
  // all of that.
  add_row("bridge/" + name, 1.1, line, [=, path = media + "/others/" + name]() -> Contest {
    return {thumbnail_job(ours::thumbnail, path, kMiddle),
            [=, frame = peer::key_frame(path)] { return decode(frame); }};
  });
}

Contest details(const std::string& path) {
  return {[=] { return ours::details(path); }, [=] { return peer::details(path); }};
}

void add_file_rows() {
  const Line minute = {.job = "details only (open and close): MP4, Matroska, AVI, FLV, ASF, RealMedia, MP3",
                       .as_range = true};
  for (const std::string type : {"mp4", "mkv", "avi", "flv", "wmv", "rm", "mp3"}) {
    // The path is built now and kept in the lambda, which runs after the loop variable is gone.
    add_row("details/" + type, 0.5, minute,
            [path = media + "/files/minute." + type] { return details(path); });
  }
  // Its first sample is 4 MB.
  const std::string large = media + "/grainy/cabac_2160p_crf10.mp4";
  add_row("details/mp4_2160p_crf10", 0.5, {.job = "details only of a 2160p H.264 MP4 at crf 10"},
          [=] { return details(large); });
  // The number is the most that our process may hold, in kB, so 22000 shows as 22.0 MB.
  add_memory_row("peak/h264_2160p_crf10", 22000, {.job = "peak memory of its thumbnail, whole process"},
                 "peak_ours", "peak_peer", large);
  add_memory_row("peak/h264_1080p", 12000, {.job = "peak memory of a 1080p H.264 thumbnail, whole process"},
                 "peak_ours", "peak_peer", media + "/h264/cabac_1080p_high.mp4");
  for (const std::string type : {"mp4", "mkv", "avi"}) {
    // The three rows give the same job text and so share one line. The table also looks for the
    // `two_hours/` prefix when it prints how much was read.
    add_row("two_hours/" + type, 1.0, {.job = "thumbnail of a two-hour indexed MP4, Matroska, AVI"},
            [=] { return thumbnails(media + "/files/two_hours." + type); });
  }
}

std::shared_ptr<kimgp_image> noise_picture(int width, int height, int format) {
  // The deleter hands the picture to kpixc_dbuf_free while the struct still exists, and only then
  // deletes the struct.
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
  add_row("image/yuv420_to_rgba_1080p", 2.0,
          {.job = "YUV 4:2:0 to RGBA, 1080p, against libyuv's `I420ToABGR`"}, []() -> Contest {
            // Both jobs hold shared pointers to the same two pictures, which live as long as the
            // contest and are not allocated within the timing.
            const auto in = noise_picture(1920, 1080, KIMGP_FMT_YUV420),
                       out = noise_picture(1920, 1080, KIMGP_FMT_RGBA8888);
            return {[=] { return kimgp_csc(in.get(), out.get()) == KIMGP_OK; },
                    [=] {
                      // libyuv names the order from the high byte of a little-endian word, so its
                      // ABGR lies in memory as R, G, B, A, like our output.
                      return libyuv::I420ToABGR(in->plane[0], in->stride[0], in->plane[1], in->stride[1],
                                                in->plane[2], in->stride[2], out->plane[0], out->stride[0],
                                                in->w[0], in->h[0]) == 0;
                    },
                    "libyuv"};
          });
  // Ours may take up to half as long again as libyuv here, and up to twice as long in the row
  // above.
  add_row("image/shrink_1080p", 1.5, {.job = "the 1080p shrink, against libyuv's bilinear `I420Scale`"},
          []() -> Contest {
            const auto in = noise_picture(1920, 1080, KIMGP_FMT_YUV420);
            const auto out = noise_picture(kThumbnailWidth, kThumbnailHeight, KIMGP_FMT_YUV420);
            return {[=] { return kimgp_rsz(in.get(), out.get()) == KIMGP_OK; },
                    [=] {
                      return libyuv::I420Scale(in->plane[0], in->stride[0], in->plane[1], in->stride[1],
                                               in->plane[2], in->stride[2], in->w[0], in->h[0], out->plane[0],
                                               out->stride[0], out->plane[1], out->stride[1], out->plane[2],
                                               out->stride[2], out->w[0], out->h[0],
                                               libyuv::kFilterBilinear) == 0;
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
  // The order of these calls is the order of the lines in the README's table.
  add_generated_thumbnails();
  // The real files are optional: when the variable is unset or empty, their rows are not added.
  if (const char* corpus = std::getenv("KPIX_CORPUS"); corpus && *corpus) add_real_thumbnails(corpus);
  add_grainy_thumbnails();
  for (const std::string rate : {"low", "high"}) {
    add_bridge("hevc_1080p_" + rate + ".mp4", {.job = "HEVC, 1080p, against libde265 alone"}, bare::hevc);
    add_bridge("vp9_1080p_" + rate + ".webm", {.job = "VP9, 1080p, against libvpx alone"}, bare::vp9);
  }
  add_file_rows();
  add_image_rows();
  // Moves on by one, so that the media folder stands where Google Benchmark expects the program's
  // name and only its own options follow.
  run_rows(argc - 1, argv + 1);
}
