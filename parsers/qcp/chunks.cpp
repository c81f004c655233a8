// The chunks of RFC 3625, section 3.
#include "common/alias.hpp"
#include "parsers/qcp/parser.hpp"

using namespace kpix;

namespace {

constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint32_t kMaxFormatSize = 1024;
constexpr size_t kGuidSize = 16;
constexpr size_t kCodecVersionAndNameSize = 82;

// The guid has room for the NUL that ends a string literal. The sizes are a reference to one of
// the tables below, not a copy.
struct Codec {
  char guid[kGuidSize + 1];
  uint32_t fourcc;
  const uint8_t (&payload_sizes)[KQCPFD_RATES];
};

// Indexed by the rate byte, which the sizes leave out: a full-rate packet takes 1 + 34 = 35 bytes.
// EVRC has no quarter rate, hence its 0 at index 2.
constexpr uint8_t kQcelpSizes[] = {0, 3, 7, 16, 34};
constexpr uint8_t kEvrcSizes[] = {0, 2, 0, 10, 22};

constexpr Codec kCodecs[] = {
    {"\x41\x6D\x7F\x5E\x15\xB1\xD0\x11\xBA\x91\x00\x80\x5F\xB4\xB9\x7E", fourcc_le("sqcp"), kQcelpSizes},
    {"\x42\x6D\x7F\x5E\x15\xB1\xD0\x11\xBA\x91\x00\x80\x5F\xB4\xB9\x7E", fourcc_le("sqcp"), kQcelpSizes},
    {"\x8D\xD4\x89\xE6\x76\x90\xB5\x46\x91\xEF\x73\x6A\x51\x00\xCE\xB4", fourcc_le("evrc"), kEvrcSizes},
};

int read_signature(kqcpfd_handle& parser) {
  if (parser.lowered_id() != fourcc_le("riff")) return KQCPFD_ERR_FORMAT;
  const uint32_t size = parser.file.le32();
  // The size counts the form type that follows it, so a size of 4 would leave no room for chunks.
  // Ids are compared in lower case, so the case used in the file does not matter.
  if (size <= sizeof(uint32_t) || parser.lowered_id() != fourcc_le("qlcm")) return KQCPFD_ERR_FORMAT;
  parser.info.riff_size = size;
  return KPIX_PARSER_OK;
}

int read_format(kqcpfd_handle& parser, uint32_t size) {
  if (size > kMaxFormatSize) return KQCPFD_ERR_FORMAT;
  // Takes the whole chunk out of the file at once, so the reads below cannot run into the next
  // chunk, and whatever they leave over is passed as well.
  ByteReader chunk = parser.file.sub(size);
  if (!chunk.ok()) return KQCPFD_ERR_FORMAT;
  const uint8_t major_version = chunk.u8();
  const uint8_t minor_version = chunk.u8();
  // This relies on accept moving on just for a match: each codec is tried against the same bytes,
  // and the skip further down starts behind the GUID. Nothing is stored in info until a codec is
  // recognised.
  const Codec* codec = std::find_if(std::begin(kCodecs), std::end(kCodecs),
                                    [&](const Codec& c) { return chunk.accept(c.guid); });
  if (codec == std::end(kCodecs)) return KQCPFD_ERR_CODEC;

  kqcpfd_info& info = parser.info;
  info.fourcc = codec->fourcc;
  copy_bytes(info.payload_sizes, codec->payload_sizes);
  info.major_version = major_version;
  info.minor_version = minor_version;
  info.channels = 1;
  chunk.skip(kCodecVersionAndNameSize);
  info.bits_per_second = chunk.le16();
  info.packet_size = chunk.le16();
  info.block_size = chunk.le16();
  info.sample_rate = chunk.le16();
  info.bits_per_sample = chunk.le16();
  info.rate_count = chunk.le32();
  return KPIX_PARSER_OK;
}

int pass_text(kqcpfd_handle& parser, uint32_t size) {
  parser.file.skip(size);
  return KPIX_PARSER_OK;
}

// The file may end inside the packets.
int pass_data(kqcpfd_handle& parser, uint32_t size) {
  // The place of the packets has to be noted before the reader leaves it.
  parser.mark_data(size);
  parser.file.skip(size);
  // riff_size leaves out the 8 bytes of the RIFF id and size, so with a riff_size of 1000 the
  // packets must end by 1008.
  return parser.data_end <= parser.info.riff_size + kChunkHeaderSize ? KPIX_PARSER_OK
                                                                     : int{KQCPFD_ERR_FORMAT};
}

int pass_configuration(kqcpfd_handle& parser, uint32_t size) {
  parser.file.skip(sizeof(uint16_t));
  return size == sizeof(uint16_t) ? KPIX_PARSER_OK : int{KQCPFD_ERR_FORMAT};
}

int read_offsets(kqcpfd_handle& parser, uint32_t size) {
  FileReader& file = parser.file;
  const uint32_t step = file.le32();
  const uint32_t count = file.le32();
  // In 64 bits a count of 0x40000000 gives 2^32 instead of wrapping to 0. The chunk must fit its
  // table exactly: 50 entries need a size of 208. Comparing with the bytes remaining before the
  // resize keeps a false count from asking for more memory than the file could fill.
  const int64_t bytes = int64_t{count} * int64_t{sizeof(uint32_t)};
  if (!file.ok() || bytes != int64_t{size} - int64_t{sizeof step + sizeof count} ||
      bytes > file.remaining()) {
    return KQCPFD_ERR_FORMAT;
  }
  // An empty table is no error. It is passed over, and read_info tries to build one if there are
  // still no offsets.
  if (step == 0 || count == 0) {
    file.skip(bytes);
    return KPIX_PARSER_OK;
  }
  if (!parser.offsets.resize(count)) return KQCPFD_ERR_MEMORY;
  parser.step = step;
  if (!file.read(parser.offsets.data(), static_cast<size_t>(bytes))) return KQCPFD_ERR_FORMAT;
  // Set once the whole table has been read.
  parser.info.seekable = 1;
  return KPIX_PARSER_OK;
}

int read_rate_chunk(kqcpfd_handle& parser) {
  parser.file.skip(sizeof(uint32_t));  // the chunk's size
  parser.info.variable_rate = parser.file.le32();
  parser.info.packet_count = parser.file.le32();
  return parser.file.ok() ? KPIX_PARSER_OK : int{KQCPFD_ERR_FORMAT};
}

// A file that ends inside the chunk's size just ends there.
template <int (*ReadBody)(kqcpfd_handle&, uint32_t)>
int read_sized(kqcpfd_handle& parser) {
  const uint32_t size = parser.file.le32();
  return parser.file.ok() ? ReadBody(parser, size) : KPIX_PARSER_OK;
}

int read_chunk(kqcpfd_handle& parser) {
  // The id is consumed here, which is why the public steps start behind it. A kind that is not
  // listed fails the file instead of being skipped.
  switch (parser.lowered_id()) {
    case fourcc_le("fmt "): return kqcpfd_parse_meta_FMT(&parser);
    case fourcc_le("vrat"): return kqcpfd_parse_meta_VRAT(&parser);
    case fourcc_le("data"): return kqcpfd_parse_meta_DATA(&parser);
    case fourcc_le("cnfg"): return kqcpfd_parse_meta_CNFG(&parser);
    case fourcc_le("labl"):
    case fourcc_le("text"): return kqcpfd_parse_meta_TEXT(&parser);
    case fourcc_le("offs"): return kqcpfd_parse_meta_OFFS(&parser);
    default: return KQCPFD_ERR_FORMAT;
  }
}

int read_chunks(kqcpfd_handle& parser) {
  if (parser.file.remaining() == 0) return KQCPFD_ERR_FILE;
  while (parser.file.remaining() > 0) {
    if (const int result = read_chunk(parser); result < 0) return result;
    // RIFF pads a chunk of odd size with a byte that the size does not count.
    parser.pass_pad_byte();
  }
  return KPIX_PARSER_OK;
}

int read_info(kqcpfd_handle& parser, kpix_time hint) {
  if (const int result = read_signature(parser); result < 0) return result;
  if (const int result = read_chunks(parser); result < 0) return result;
  // The result is not looked at, so a file too short for a table still opens. This comes before
  // the duration because it may replace the declared packet_count with the counted one.
  if (parser.offsets.empty()) kqcpfd_make_OFFS(&parser);
  // Without a hint, 500 packets of 20 ms make 10 seconds.
  parser.info.duration = hint != 0 ? hint : parser.info.packet_count * qcp::kPacketDuration;
  // Reading the chunks has taken the reader to the end of the file, so it goes back to the first
  // packet.
  parser.seek_data(0);
  return KPIX_PARSER_OK;
}

int run(kqcpfd_handle* handle, int (*step)(kqcpfd_handle&)) {
  return run_step(handle, KQCPFD_ERR_HANDLE, step);
}

}  // namespace

kqcpfd_handle* kqcpfd_create(const kcmn_fal_ops* ops, const kpix_time* duration_hint, kqcpfd_info* info,
                             int* err) {
  return create_audio_parser<kqcpfd_handle>(ops, info, err, KQCPFD_ERR_MEMORY, [=](kqcpfd_handle& parser) {
    // A null pointer and a hint of 0 mean the same: the duration comes from the packet count.
    return read_info(parser, duration_hint ? *duration_hint : 0);
  });
}

void kqcpfd_delete(kqcpfd_handle* handle) { delete_handle<kqcpfd_handle>(handle); }

int kqcpfd_get_info(kqcpfd_handle* handle, kqcpfd_info* info) {
  return copy_info(handle, info, KQCPFD_ERR_HANDLE);
}

// These steps leave the reader where they end. The signature has to be read before the chunks,
// since pass_data measures against the riff_size stored there.
int kqcpfd_check_qcp(kqcpfd_handle* handle) { return run(handle, read_signature); }
int kqcpfd_parse_meta(kqcpfd_handle* handle) { return run(handle, read_chunks); }
int kqcpfd_parse_meta_FMT(kqcpfd_handle* handle) { return run(handle, read_sized<read_format>); }
int kqcpfd_parse_meta_VRAT(kqcpfd_handle* handle) { return run(handle, read_rate_chunk); }
int kqcpfd_parse_meta_DATA(kqcpfd_handle* handle) { return run(handle, read_sized<pass_data>); }
int kqcpfd_parse_meta_CNFG(kqcpfd_handle* handle) { return run(handle, read_sized<pass_configuration>); }
int kqcpfd_parse_meta_TEXT(kqcpfd_handle* handle) { return run(handle, read_sized<pass_text>); }
int kqcpfd_parse_meta_OFFS(kqcpfd_handle* handle) { return run(handle, read_sized<read_offsets>); }
KPIX_ALIAS(kqcpfd_parse_meta_LABL, kqcpfd_parse_meta_TEXT);
