// The input is an AMR, WAV, QCP, APE, DSF or DSDIFF file: reads and seeks it, and runs the exported steps.
#include "fuzz/support.hpp"
#include "parsers/amr/kamrfd.h"
#include "parsers/ape/kapefd.h"
#include "parsers/dsdiff/kdfffd.h"
#include "parsers/dsf/kdsffd.h"
#include "parsers/qcp/kqcpfd.h"
#include "parsers/wav/kwavd.h"

using namespace kpix::fuzz;

namespace {

// `room` is the least that the parser's contract allows.
template <class Parser, class GetFrame, class Seek>
void play(Parser* parser, kpix_time duration, size_t room, GetFrame get_frm, Seek seek) {
  // The callers hand on what create returned without a test of their own, so a refused file
  // arrives here as null.
  if (!parser) return;
  std::vector<uint8_t> buffer(room);
  // Stops at the first frame that fails, so a broken stream costs one failed call for each seek.
  const auto read = [&](int frames) {
    int length = 0;
    kpix_time start, end;
    while (frames-- > 0 &&
           get_frm(parser, buffer.data(), static_cast<int>(room), &length, &start, &end) == 0) {
      // A wrong length alone touches no memory and no sanitizer would report it, so it is made a
      // crash here.
      if (length < 0 || static_cast<size_t>(length) > room) __builtin_trap();
    }
  };
  read(8);
  // The last two targets, at the ends of the 64-bit range, try the parser's arithmetic on times
  // for overflow.
  for (const kpix_time target : {duration / 2, duration, kpix_time{-1}, kpix_time{1}, INT64_MAX, INT64_MIN}) {
    kpix_time landed;
    seek(parser, &target, &landed);
    read(2);
  }
}

void fuzz_amr(const kcmn_fal_ops* ops) {
  kamrfd_info info;
  kamrfd_handle* parser = kamrfd_create(ops, nullptr, &info, nullptr);
  play(parser, info.duration, KAMRFD_MAX_FRAME_BYTES, kamrfd_get_frm, kamrfd_seek);
  kamrfd_delete(parser);
}

void fuzz_wav(const kcmn_fal_ops* ops) {
  kwavd_info info;
  kwavd_handle* parser = kwavd_create(ops, &info, nullptr);
  play(parser, info.duration / KPIX_TIME_PER_SECOND, 5000, kwavd_get_frm, kwavd_seek);
  kwavd_delete(parser);
}

void fuzz_qcp(const kcmn_fal_ops* ops) {
  kqcpfd_info info;
  kqcpfd_handle* parser = kqcpfd_create(ops, nullptr, &info, nullptr);
  // Playing comes before the step in each round, so the second and third rounds read with whatever
  // the earlier steps left in the parser.
  for (const auto step : {kqcpfd_parse_meta, kqcpfd_make_OFFS, kqcpfd_parse_meta_OFFS}) {
    play(parser, info.duration, 40, kqcpfd_get_frm, kqcpfd_seek);
    step(parser);
  }
  kqcpfd_delete(parser);
}

void fuzz_ape(const kcmn_fal_ops* ops, size_t size) {
  kapefd_info info;
  kapefd_handle* parser = kapefd_create(ops, nullptr, &info, nullptr);
  // The info is fetched again in the second round, after kapefd_parse_meta_DATA has run, so the
  // touch and the playing use current values.
  for (int round = 0; round < 2 && kapefd_get_info(parser, &info) == 0; ++round) {
    // The product is taken in 64 bits: 2^30 frames of 4 bytes make 4294967296, too much for a
    // 32-bit int.
    if (info.seek_table)
      touch(reinterpret_cast<const uint8_t*>(info.seek_table), int64_t{4} * info.total_frames);
    play(parser, info.duration, sizeof(kapefd_frame_head) + size, kapefd_get_frm, kapefd_seek);
    kapefd_parse_meta_DATA(parser);
  }
  kapefd_delete(parser);
}

void fuzz_dsf(const kcmn_fal_ops* ops) {
  kdsffd_info info;
  kdsffd_handle* parser = kdsffd_create(ops, nullptr, &info, nullptr);
  touch(info.tags);
  play(parser, info.duration, 100, kdsffd_get_frm, kdsffd_seek);
  kdsffd_delete(parser);
}

void fuzz_dsdiff(const kcmn_fal_ops* ops) {
  kdfffd_info info;
  kdfffd_handle* parser = kdfffd_create(ops, nullptr, &info, nullptr);
  touch(info.tags);
  // The room grows with the channels, so 2 of them get 8192 bytes.
  play(parser, info.duration, info.channels * size_t{4096}, kdfffd_get_frm, kdfffd_seek);
  kdfffd_delete(parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file(data, size);
  // The listed functions share one signature, which the array needs. The APE one also takes the
  // size, and so is called apart.
  for (const auto fuzz : {fuzz_amr, fuzz_wav, fuzz_qcp, fuzz_dsf, fuzz_dsdiff}) fuzz(&file.ops);
  fuzz_ape(&file.ops, size);
  return 0;
}
