/*
 * Turns a container's codec tag into a kpix_codec_id by searching constant tables, one for each
 * kind of stream. A row packs the fourccs of one codec into a single string, which the shared
 * search walks in fixed steps. The audio lookup tries numeric WAVE tags before its table, and the
 * general lookup tries video, audio and subtitles in turn.
 */
#include "common/bytes.hpp"
#include "common/kcmn.h"

namespace {

struct Names {
  int codec_id;
  // A name is exactly four characters, padded with a blank if shorter, so the next one starts five
  // further on. A name of another length would shift those after it out of step.
  std::string_view fourccs;  // one blank between them
};

constexpr Names kVideo[] = {
    {KPIX_CODEC_MPEG4, "DIVX divx XVID xvid DX50 dx50 FMP4 MP4V mp4v M4S2 m4s2 DIV4 div4"},
    {KPIX_CODEC_H263, "H263 h263 d263 s263"},
    {KPIX_CODEC_H264, "AVC1 avc1 avcC H264 h264 X264 x264"},
    {KPIX_CODEC_WMV7, "WMV1 wmv1"},
    {KPIX_CODEC_WMV8, "WMV2 wmv2"},
    {KPIX_CODEC_VC1, "WMV3 wmv3"},
    {KPIX_CODEC_DIV3, "DIV3 div3"},
    {KPIX_CODEC_SORENSON, "FLV1"},
    {KPIX_CODEC_RV10, "RV10"},
    {KPIX_CODEC_RV20, "RV20"},
    {KPIX_CODEC_RV30, "RV30"},
    {KPIX_CODEC_RV40, "RV40"},
    {KPIX_CODEC_MP43, "MP43 mp43"},
    {KPIX_CODEC_VC1_ADVANCED, "WVC1 wvc1 vc-1"},
    {KPIX_CODEC_VP8, "VP80"},
    {KPIX_CODEC_HEVC, "hvc1 hev1 hvcC kmhC"},
    {KPIX_CODEC_VP9, "VP90"},
};

// The blank that ends "mp4a aac " belongs to the second name; without it the four bytes compared
// would not be 'a', 'a', 'c', ' '.
constexpr Names kAudio[] = {
    {KPIX_CODEC_AMR, "samr"},  {KPIX_CODEC_AMR_WB, "sawb"},     {KPIX_CODEC_AAC, "mp4a aac "},
    {KPIX_CODEC_AC3, "ac-3"},  {KPIX_CODEC_QCELP, "sqcp dqcp"}, {KPIX_CODEC_EVRC, "evrc"},
    {KPIX_CODEC_SIPR, "sipr"}, {KPIX_CODEC_COOK, "cook"},       {KPIX_CODEC_OPUS, "Opus"},
    {KPIX_CODEC_DSD, "DSD "},  {KPIX_CODEC_EAC3, "ec-3"},       {KPIX_CODEC_AC4, "ac-4"},
};

constexpr Names kSubtitles[] = {
    {KPIX_CODEC_SRT, "SSRT"},
    {KPIX_CODEC_TX3G, "tx3g TX3G sbtl SBTL"},
    {KPIX_CODEC_ASS, "SASS"},
    {KPIX_CODEC_SSA, "SSSA"},
};

// These names also stand in kVideo: DIVX is MPEG-4 when asked for as video and the DRM id only
// through kcmn_fcc2mt_drm.
constexpr Names kDrm[] = {{KPIX_CODEC_DRM_DIVX, "DIVX divx"}};

int look_up(std::span<const Names> table, int fourcc, int unknown) {
  for (const Names& row : table) {
    for (size_t at = 0; at < row.fourccs.size(); at += 5) {
      // The little-endian load puts the first character in the low byte on any processor: "avc1"
      // compares as 0x31637661.
      if (kpix::load_le<int32_t>(&row.fourccs[at]) == fourcc) return row.codec_id;
    }
  }
  return unknown;
}

}  // namespace

int kcmn_fcc2mt_vid(int fcc) { return look_up(kVideo, fcc, KPIX_CODEC_VIDEO_UNKNOWN); }
int kcmn_fcc2mt_sub(int fcc) { return look_up(kSubtitles, fcc, KPIX_CODEC_TEXT_UNKNOWN); }
int kcmn_fcc2mt_drm(int fcc) { return look_up(kDrm, fcc, KPIX_CODEC_DRM_UNKNOWN); }

int kcmn_fcc2mt_aud(int fcc) {
  switch (fcc) {  // WAVE format tags
    case 0x0001: return KPIX_CODEC_PCM;
    case 0x0006: return KPIX_CODEC_ALAW;
    case 0x0007: return KPIX_CODEC_MULAW;
    case 0x0050: return KPIX_CODEC_MP2;
    case 0x0055: return KPIX_CODEC_MP3;
    case 0x00FF: return KPIX_CODEC_AAC;
    case 0x0160:
    case 0x0161: return KPIX_CODEC_WMA;
    case 0x0162: return KPIX_CODEC_WMA_PRO;
    case 0x0163: return KPIX_CODEC_WMA_LOSSLESS;
    case 0x2000: return KPIX_CODEC_AC3;
    case 0x2001: return KPIX_CODEC_DTS;
    case 0xF1AC: return KPIX_CODEC_FLAC;
    case 0x2674F: return KPIX_CODEC_VORBIS;  // the Matroska parser's own code
    default: return look_up(kAudio, fcc, KPIX_CODEC_AUDIO_UNKNOWN);
  }
}

int kcmn_fcc2mt(int fcc) {
  // An unknown id here only means that the next kind is tried.
  if (const int id = kcmn_fcc2mt_vid(fcc); id != KPIX_CODEC_VIDEO_UNKNOWN) return id;
  if (const int id = kcmn_fcc2mt_aud(fcc); id != KPIX_CODEC_AUDIO_UNKNOWN) return id;
  return kcmn_fcc2mt_sub(fcc);
}
