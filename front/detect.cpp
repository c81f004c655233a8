// The media type of a file, from its first bytes.
#include "common/file_reader.hpp"
#include "front/kpix.h"
#include "parsers/support/mpeg_audio_header.hpp"
#include "parsers/tags/id3.hpp"

namespace kpix {
namespace {

// The longest signatures need all 16 bytes: the ASF one fills them, and DSDIFF's second text
// stands at 12 to 15.
constexpr size_t kHeadSize = 16;

// Gets the file's first 16 bytes, and a reader that stands at them.
using Detector = int (*)(Bytes head, FileReader& file);

int type_if(bool recognised, int media_type) { return recognised ? media_type : KPIX_MEDIA_UNKNOWN; }

int check_wmf(Bytes head, FileReader&) {
  return type_if(has_text(head, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"),
                 KPIX_MEDIA_ASF);
}

int check_avi(Bytes head, FileReader&) {
  return type_if(has_text(head, "RIFF") && has_text(head, "AVI ", 8), KPIX_MEDIA_AVI);
}
int check_flv(Bytes head, FileReader&) { return type_if(has_text(head, "FLV\1"), KPIX_MEDIA_FLV); }
int check_qcp(Bytes head, FileReader&) {
  return type_if(has_text(head, "RIFF") && has_text(head, "QLCM", 8), KPIX_MEDIA_QCP);
}
int check_rmf(Bytes head, FileReader&) { return type_if(has_text(head, ".RMF"), KPIX_MEDIA_REALMEDIA); }
int check_amr(Bytes head, FileReader&) { return type_if(has_text(head, "#!AMR"), KPIX_MEDIA_AMR); }
int check_ape(Bytes head, FileReader&) { return type_if(has_text(head, "MAC "), KPIX_MEDIA_APE); }
int check_dsf(Bytes head, FileReader&) { return type_if(has_text(head, "DSD "), KPIX_MEDIA_DSF); }
// The form type stands at 12, not at 8 as in RIFF, because an FRM8 chunk has an 8-byte size.
int check_dff(Bytes head, FileReader&) {
  return type_if(has_text(head, "FRM8") && has_text(head, "DSD ", 12), KPIX_MEDIA_DSDIFF);
}

int check_mp4(Bytes head, FileReader& file) {
  // Without a leading `ftyp`, a first box of `moov` or `mdat` is enough.
  if (!has_text(head, "ftyp", 4)) {
    return type_if(has_text(head, "moov", 4) || has_text(head, "mdat", 4), KPIX_MEDIA_MP4);
  }
  constexpr uint32_t kSearched = 28;
  // The box's own size limits the search, so a 20-byte `ftyp` is searched to its end and no
  // further. Brands lie on 4-byte steps. A size of 0 leaves nothing to look at and gives unknown.
  const Bytes box = file.peek(std::min(ByteReader(head).be32(), kSearched));
  for (size_t at = 0; at < box.size(); at += 4) {
    if (has_text(box, "piff", at)) return KPIX_MEDIA_PIFF;
  }
  return type_if(!box.empty(), KPIX_MEDIA_MP4);
}

int check_mkv(Bytes head, FileReader& file) {
  if (!has_text(head, "\x1A\x45\xDF\xA3")) return KPIX_MEDIA_UNKNOWN;
  constexpr size_t kSearched = 128;
  // The document type is searched as plain text, without parsing the EBML elements. The search
  // ends when fewer than the 8 bytes of "matroska" are left.
  for (Bytes rest = file.peek(kSearched); rest.size() >= 8; rest = rest.subspan(1)) {
    if (has_text(rest, "webm")) return KPIX_MEDIA_WEBM;
    if (has_text(rest, "matroska")) return KPIX_MEDIA_MATROSKA;
  }
  return KPIX_MEDIA_UNKNOWN;
}

int check_flac(Bytes, FileReader& file) {
  // The text may stand behind a tag, so the reader is used here and not `head`.
  skip_id3v2(file);
  return type_if(has_text(file.peek(4), "fLaC"), KPIX_MEDIA_FLAC);
}

// MPEG audio in a WAV file is left to check_mp123.
int check_wav(Bytes head, FileReader& file) {
  if (!has_text(head, "RIFF") || !has_text(head, "WAVE", 8)) return KPIX_MEDIA_UNKNOWN;
  constexpr int32_t kSearched = 128 * 1024;
  constexpr uint16_t kMp3FormatTag = 0x55;
  const int32_t limit = std::min(static_cast<int32_t>(ByteReader(head).at(4).le32()), kSearched);
  for (file.skip(12); file.position() < limit && file.ok();) {
    const uint32_t id = file.le32();
    const auto size = static_cast<int32_t>(file.le32());
    // `ok()` is asked after the read, so a format tag cut off by the file's end does not count as
    // WAV.
    if (id == fourcc_le("fmt ")) return type_if(file.le16() != kMp3FormatTag && file.ok(), KPIX_MEDIA_WAV);
    // Chunks are padded to an even length: a size of 5 skips 6 bytes.
    if (size > 0) file.skip(round_up<uint64_t>(size, 2));
  }
  return KPIX_MEDIA_UNKNOWN;
}

// An ADIF header, or three ADTS headers in a row.
int check_aac(Bytes, FileReader& file) {
  constexpr uint32_t kHeaderSize = 7;
  skip_id3v2(file);
  for (int frame = 0; frame < 3; ++frame) {
    ByteReader header = file.sub(kHeaderSize);
    if (frame == 0 && header.accept("ADIF")) break;
    // The mask leaves out the MPEG version and the CRC flag but keeps the two layer bits, which
    // are 0 in ADTS. 0xFFF1 and 0xFFF9 pass; 0xFFFB, an MP3 header, gives 0xFFF2 and fails.
    if ((header.be16() & 0xFFF6) != 0xFFF0) return KPIX_MEDIA_UNKNOWN;
    const uint32_t length = header.be32() >> 5 & 0x1FFF;
    // The length includes the header: 371 skips 364 more bytes. The maximum keeps a length below 7
    // from wrapping round.
    file.skip(std::max(length, kHeaderSize) - kHeaderSize);
  }
  return KPIX_MEDIA_AAC;
}

// These carry MPEG audio frames too.
bool is_ogg_or_mpeg_system_stream(Bytes head, FileReader& file) {
  constexpr size_t kTransportPacketSize = 188;
  // A single 0x47 is weak evidence, so a transport stream must show it again one packet later.
  return has_text(head, "OggS") || has_text(head, "\0\0\1\xBA") ||
         (has_text(head, "\x47") &&
          has_text(file.peek(kTransportPacketSize + 1), "\x47", kTransportPacketSize));
}

// A frame header whose length leads to another, near the start or behind ID3v2 tags.
int check_mp123(Bytes head, FileReader& file) {
  if (is_ogg_or_mpeg_system_stream(head, file)) return KPIX_MEDIA_UNKNOWN;
  constexpr size_t kSearched = 32768;
  for (size_t left = kSearched; left >= 4;) {
    const Bytes bytes = file.peek(kId3v2HeaderSize);
    if (bytes.size() < 4) break;
    if (has_text(bytes, "ID3") && bytes[3] >= 2 && bytes[3] <= 4) {
      skip_id3v2(file);
      // The search starts afresh behind each tag, so a large cover in a tag does not use it up.
      left = kSearched;
      continue;
    }
    const MpegAudioHeader first(ByteReader(bytes).be32());
    // MPEG 2.5 exists for layer 3 alone, so its other layers are taken for chance matches.
    const bool plausible =
        first.valid() && (first.layer() == 3 || first.version() != MpegAudioHeader::kMpeg25);
    if (const size_t size = plausible ? first.frame_size() : 0; size > 0) {
      // A first frame of 417 bytes puts the second header at offset 417. If that lies beyond the
      // file or the search limit, the scan ends.
      ByteReader ahead = ByteReader(file.peek(std::min(size + 4, left))).at(size);
      const MpegAudioHeader second(ahead.be32());
      if (!ahead.ok()) break;
      // Counts on MP1, MP2 and MP3 having consecutive ids: layer 3 gives `KPIX_MEDIA_MP1` + 2.
      if (second.valid()) return KPIX_MEDIA_MP1 + second.layer() - 1;
    }
    file.skip(1);
    --left;
  }
  return KPIX_MEDIA_UNKNOWN;
}

// The scan for MPEG audio comes last: it takes about one in a thousand files of compressed data for its own.
constexpr Detector kpix_type_detectors[] = {check_wmf,  check_avi, check_mp4, check_flv, check_mkv,
                                            check_flac, check_qcp, check_rmf, check_wav, check_amr,
                                            check_aac,  check_ape, check_dsf, check_dff, check_mp123};

}  // namespace
}  // namespace kpix

int kpix_get_file_type(const kcmn_fal_ops* fal, void* file, int* media_type) {
  using namespace kpix;
  FileReader reader;
  if (!fal || !media_type || !reader.borrow(*fal, file)) return KPIX_ERR_FAIL;
  const int64_t start = reader.position();
  uint8_t head[kHeadSize];
  if (!reader.read(head, sizeof head)) return KPIX_ERR_FAIL;

  int type = KPIX_MEDIA_UNKNOWN;
  for (const Detector detector : kpix_type_detectors) {
    // Detectors move the reader and may run into the file's end, so each one starts from the same
    // place without an old error.
    reader.seek(start);
    reader.clear_error();
    type = detector(Bytes(head), reader);
    if (type != KPIX_MEDIA_UNKNOWN) break;
  }
  // `media_type` is written only after this succeeds. An unknown type is still `KPIX_OK`.
  if (!reader.close()) return KPIX_ERR_FAIL;
  *media_type = type;
  return KPIX_OK;
}
