/*
 * Supplies sample files and a standard run over one of them. The run opens the file, extracts up
 * to two pictures, closes it and returns the result codes and pixels, so that a run with injected
 * faults can be compared with a sound one. A file without video stops after opening.
 */
#include "tests/hostile/samples.hpp"

namespace kpix::test {

std::vector<std::string> sample_paths() {
  std::vector<std::string> paths;
  for (const char* name : {"h264.mp4", "h264_fragments.mp4", "h264.flv", "hevc.mkv", "vp8.webm", "vp9.webm",
                           "mpeg4.avi", "h263.3gp", "sorenson.flv", "msmpeg4.wmv", "wmv1.wmv", "wmv2.wmv",
                           "rv10.rm", "rv20.rm", "tone.mp3", "tone.flac", "tone.aac", "tone.wav"}) {
    paths.push_back(media_path("hostile/") + name);
  }
  for (const char* name :
       {"vc1/vectors/main_overlap_loop.wmv", "vc1/vectors/adv_slices.wmv", "msmpeg4/vectors/x8_q9_loop.wmv",
        "realvideo/vectors/rv30_slices_160x120.rm", "realvideo/vectors/rv40_slices_160x120.rm"}) {
    paths.push_back(fixture_path("vdec/") + name);
  }
  // Without the corpus the list is just shorter.
  if (!have_corpus()) return paths;
  for (const char* name : {"sample_nb_with_silence_frames.amr", "qcelp.qcp", "mac-399-tagged.ape",
                           "dsf_id3_cover.dsf", "DSD64.dff"}) {
    paths.push_back(corpus_path("audio/") + name);
  }
  return paths;
}

Session run_session(MemoryFile& file) {
  Session session;
  kpix_details details;
  kpix_handle* handle = kpix_open_mfal(&file.ops, &details, &session.opened);
  EXPECT_EQ(handle != nullptr, session.opened == KPIX_OK);
  session.has_video = handle && details.video_count > 0;
  for (int i = 0; session.has_video && i < 2; ++i) {
    // Larger than the clips, so that every decoded sample shows.
    Picture picture(176, 144, i == 0 ? KIMGP_FMT_YUV420 : KIMGP_FMT_RGBA8888);
    // The first picture is taken at time 0, the second at half the duration, rounded down: 3 for a
    // duration of 7.
    const kpix_request request = {.time = i * (details.duration / 2)};
    kpix_time landed;
    session.extracted[i] = kpix_extract(handle, &request, &picture.image, &landed);
    // Pixels are kept only on success, so an empty entry means that no picture was given.
    if (session.extracted[i] == KPIX_OK) session.pictures[i] = picture.bytes();
  }
  // Also reached with a null handle after a failed open, when the file must have been closed as
  // well.
  kpix_close(handle);
  EXPECT_EQ(file.open_files, 0);
  return session;
}

}  // namespace kpix::test
