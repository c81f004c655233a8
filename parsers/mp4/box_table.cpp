// The boxes that are read when a file is opened.
#include "parsers/mp4/boxes.hpp"

namespace kpix::mp4 {
namespace {

constexpr bool kTrackRequired = true;

template <MovieBoxHandler Handler>
int in_movie(const kcmn_fal_ops*, void* file, const Box* box, void* context) {
  Demuxer* demuxer = handle_cast<Demuxer>(context);
  return demuxer ? run_handler<Handler>(file, box, *demuxer) : KMP4FD_ERR_FAIL;
}

template <TrackBoxHandler Handler, bool Required = false>
int in_track(const kcmn_fal_ops*, void* file, const Box* box, void* context) {
  Demuxer* demuxer = handle_cast<Demuxer>(context);
  if (demuxer && demuxer->current) return run_handler<Handler>(file, box, *demuxer, *demuxer->current);
  return demuxer && !Required ? int{KPIX_PARSER_OK} : KMP4FD_ERR_FAIL;
}

// Sorted by the number that a box's four characters make when read as a little-endian word, which is what the
// lookup compares: the first character weighs least, so by name the rows look unordered.
constexpr kmp4fd_handler kBoxes[] = {
    {fourcc_le("wma "), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("j420"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("vc-1"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("avc1"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("dvc1"), kPlain, kLeaf, in_track<parser_dvc1, kTrackRequired>},
    {fourcc_le("hvc1"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("hev1"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("ac-3"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("ec-3"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("H263"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("h263"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("s263"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("dac3"), kPlain, kEnter, in_track<parser_dolby, kTrackRequired>},
    {fourcc_le("dec3"), kPlain, kEnter, in_track<parser_dolby, kTrackRequired>},
    {fourcc_le("ac-4"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("co64"), kFull, kLeaf, in_track<parser_co64>},
    {fourcc_le("dac4"), kPlain, kEnter, in_track<parser_dolby, kTrackRequired>},
    {fourcc_le("avcC"), kPlain, kLeaf, in_track<parser_avcc>},
    {fourcc_le("hvcC"), kPlain, kLeaf, in_track<parser_hvcc>},
    {fourcc_le("kmhC"), kPlain, kLeaf, in_track<parser_kmhc>},
    {fourcc_le("mp4a"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("enca"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("mdia"), kPlain, kEnter, nullptr},
    {fourcc_le("frma"), kPlain, kEnter, in_track<parser_frma>},
    {fourcc_le("mfra"), kPlain, kEnter, nullptr},
    {fourcc_le("tfra"), kFull, kEnter, in_movie<parser_tfra>},
    {fourcc_le("udta"), kPlain, kLeaf, in_movie<parser_udta>},
    {fourcc_le("meta"), kPlain, kLeaf, in_movie<parser_meta>},
    {fourcc_le("sawb"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("tenc"), kFull, kLeaf, in_track<parser_tenc, kTrackRequired>},
    {fourcc_le("evrc"), kPlain, kLeaf, in_track<parser_evrc>},
    {fourcc_le("stsc"), kFull, kLeaf, in_track<parser_stsc>},
    {fourcc_le("sevc"), kPlain, kLeaf, in_track<parser_evrc>},
    {fourcc_le("mdhd"), kFull, kLeaf, in_track<parser_mdhd>},
    {fourcc_le("mehd"), kFull, kLeaf, in_movie<parser_mehd>},
    {fourcc_le("tkhd"), kFull, kLeaf, in_track<parser_tkhd>},
    {fourcc_le("mvhd"), kFull, kLeaf, in_movie<parser_mvhd>},
    {fourcc_le("uuid"), kPlain, kLeaf, in_movie<parser_uuid>},
    {fourcc_le("stsd"), kFull, kEnter, in_track<parser_stsd>},
    {fourcc_le("traf"), kPlain, kEnter, nullptr},
    {fourcc_le("dinf"), kPlain, kEnter, nullptr},
    {fourcc_le("minf"), kPlain, kEnter, nullptr},
    {fourcc_le("sinf"), kPlain, kEnter, nullptr},
    {fourcc_le("moof"), kPlain, kEnter, in_movie<parser_moof>},
    {fourcc_le("tx3g"), kFull, kEnter, in_track<parser_tx3g>},
    {fourcc_le("pssh"), kFull, kEnter, in_movie<parser_pssh>},
    {fourcc_le("schi"), kPlain, kEnter, nullptr},
    {fourcc_le("svmi"), kFull, kLeaf, in_track<parser_svmi>},
    {fourcc_le("trak"), kPlain, kEnter, in_movie<parser_trak>},
    {fourcc_le("stbl"), kPlain, kEnter, in_track<parser_stbl>},
    {fourcc_le("stco"), kFull, kLeaf, in_track<parser_stco>},
    {fourcc_le("ipro"), kFull, kEnter, nullptr},
    {fourcc_le("sqcp"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("ftyp"), kPlain, kLeaf, in_movie<parser_ftyp>},
    {fourcc_le("hdlr"), kFull, kLeaf, in_track<parser_hdlr>},
    {fourcc_le("samr"), kPlain, kEnter, in_track<parser_mp4a>},
    {fourcc_le("esds"), kFull, kLeaf, in_track<parser_esds, kTrackRequired>},
    {fourcc_le("stss"), kFull, kLeaf, in_track<parser_stss>},
    {fourcc_le("ctts"), kFull, kLeaf, in_track<parser_ctts>},
    {fourcc_le("stts"), kFull, kLeaf, in_track<parser_stts>},
    {fourcc_le("mdat"), kPlain, kLeaf, in_movie<parser_mdat>},
    {fourcc_le("mp4v"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("encv"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("moov"), kPlain, kEnter, in_movie<parser_moov>},
    {fourcc_le("sidx"), kFull, kLeaf, in_movie<parser_sidx>},
    {fourcc_le("wfex"), kPlain, kLeaf, in_track<parser_wfex>},
    {fourcc_le("trex"), kFull, kLeaf, in_movie<parser_trex>},
    {fourcc_le("mvex"), kPlain, kEnter, in_movie<parser_mvex>},
    {fourcc_le("divx"), kPlain, kEnter, in_track<parser_mp4v>},
    {fourcc_le("stsz"), kFull, kLeaf, in_track<parser_stsz>},
};
static_assert(std::ranges::is_sorted(kBoxes, {}, &kmp4fd_handler::type));

constexpr uint32_t kContainers[] = {
    fourcc_le("moov"), fourcc_le("trak"), fourcc_le("mdia"), fourcc_le("minf"), fourcc_le("sinf"),
    fourcc_le("mfra"), fourcc_le("stbl"), fourcc_le("encv"), fourcc_le("enca"), fourcc_le("schi")};

}  // namespace

Grammar movie_grammar() { return {kBoxes, kContainers}; }

}  // namespace kpix::mp4

const kmp4fd_handler* kmp4fd_handlers() { return kpix::mp4::kBoxes; }
int kmp4fd_handlers_cnt() { return std::size(kpix::mp4::kBoxes); }
const uint32_t* kmp4fd_handlers_containr_fcc() { return kpix::mp4::kContainers; }
int kmp4fd_handlers_containr_fcc_cnt() { return std::size(kpix::mp4::kContainers); }
