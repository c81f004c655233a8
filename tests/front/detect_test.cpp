/*
 * Checks which media type is reported for the leading bytes of a file. Hand-built heads probe
 * single rules, such as offsets, chunk sizes and skipped tags; real files are then tried through a
 * path, a memory block and a MemoryFile. Both tests go through one helper, which opens the source,
 * asks for the type, checks that the file stands at its start again and closes it.
 */
#include <map>

#include "common/file_access.hpp"
#include "front/kpix.h"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

// The media type, or the failure.
int detect(const kcmn_fal_ops& ops) {
  void* file = ops.open(&ops, 0);
  int type = 0;
  const int result = kpix_get_file_type(&ops, file, &type);
  // Starts at -1 so that a getpos that sets nothing fails the check.
  int64_t position = -1;
  ops.getpos(file, &position);
  EXPECT_EQ(position, 0);
  ops.close(file);
  return result == KPIX_OK ? type : result;
}

Data padded(const Data& head) { return head + Data(300); }
// The tag stores its size seven bits to a byte: 40000 becomes 00 02 38 40. Only three bytes are
// filled, so size must stay below 2^21.
Data id3(int size) {
  return text("ID3") + hex("0300 00") + be(4, (size >> 14) << 16 | (size >> 7 & 0x7F) << 8 | (size & 0x7F)) +
         Data(size);
}
Data wave(const Data& chunks) { return text("RIFF") + le(4, 1000) + text("WAVE") + chunks; }

TEST(Detect, TellsTheFormatsApart) {
  const Data mp3 = read_file(media_path("front/tone.mp3")), aac = read_file(media_path("front/tone.aac"));
  // In the first row with "ftyp", "piff" sits on a four-byte step; in the second it comes one byte
  // late and no longer counts. "webm" is found at offset 120 but not at 121. The LIST chunk of
  // size 3 takes up four bytes, since odd chunks are padded. JUNK's size of -8 would cancel its
  // 8-byte header, so a reader adding the two in 32 bits would never move on.
  const std::pair<Data, int> cases[] = {
      {Data(15), KPIX_ERR_FAIL},
      {Data(16), 2199},
      {padded(be(4, 24) + text("ftypisml----isompiff")), 2011},
      {padded(be(4, 24) + text("ftypisml-----piff")), 2000},
      {padded(be(4, 0) + text("ftyp")), 2199},
      {padded(be(4, 8) + text("wide")), 2199},
      {hex("1A45DFA3") + Data(116) + padded(text("webm")), 2009},
      {hex("1A45DFA3") + Data(117) + padded(text("webm")), 2199},
      {wave(text("LIST") + le(4, 3) + Data(4) + text("fmt ") + le(4, 16) + le(2, 1)), 2006},
      {wave(text("JUNK") + le(4, -8) + text("fmt ") + le(4, 16) + le(2, 1)), 2006},
      {wave(text("fmt ") + le(4, 2) + le(2, 0x55)) + mp3, 305},
      {id3(100) + read_file(media_path("front/tone.flac")), 322},
      {id3(100) + aac, 2007},
      {Data(aac.begin(), aac.begin() + 20), 2199},
      {id3(40000) + mp3, 305},
      {Data(32768) + mp3, 2199},
      {read_file(media_path("front/tone.mp2")), 304},
      {text("OggS") + mp3, 2199},
      {text("G") + Data(187) + text("G") + mp3, 2199},
      {text("MAC ") + mp3, 2014},  // compressed data may well look like MPEG audio
      {text("DSD ") + mp3, 2012},
      {text("FRM8--------DSD ") + mp3, 2013},
  };
  for (const auto& row : cases) {
    // The temporary MemoryFile lives until the end of this statement, so its ops stay valid for
    // the whole call.
    EXPECT_EQ(detect(MemoryFile(row.first).ops), row.second) << "case " << &row - cases;
  }
}

TEST(Detect, RealFilesFromEverySource) {
  KPIX_NEEDS_CORPUS();
  // No detector takes bare RealAudio, nor the elementary streams of the decoders' tests.
  const std::map<std::string, int> by_ending = {
      {"3g2", 2000},  {"3gp", 2000},  {"m4a", 2000}, {"mov", 2000}, {"mp4", 2000}, {"ismv", 2011},
      {"avi", 2001},  {"asf", 2002},  {"wma", 2002}, {"wmv", 2002}, {"mka", 2003}, {"mkv", 2003},
      {"flv", 2004},  {"wav", 2006},  {"aac", 2007}, {"amr", 2008}, {"awb", 2008}, {"rm", 2010},
      {"rmvb", 2010}, {"webm", 2009}, {"dsf", 2012}, {"dff", 2013}, {"ape", 2014}, {"mp1", 303},
      {"mp2", 304},   {"mp3", 305},   {"qcp", 311},  {"flac", 322}, {"ra", 2199},  {"264", 2199},
      {"h263", 2199}, {"m4v", 2199},  {"ivf", 2199}, {"rcv", 2199}, {"pgm", 2199}};
  const std::map<std::string, int> exceptions = {
      {"audio/mp3_in_wav.wav", 305},
      {"audio/rf64.wav", 2199},
      {"audio/mac-399-id3v2.ape", 2199},  // behind an ID3 tag
      {"mp4/piff_encrypted.mp4", 2011},
      {"malformed/dsf_header_only.dsf", 2199},                  // "PSF" where "DSD " belongs
      {"malformed/excessive_alloc.mp3", 2199},                  // its tag claims more than the file
      {"malformed/invalid_vp9_bitstream-bug_1416.webm", 2199},  // no document type
  };
  for (const char* folder :
       {"asf", "audio", "avi", "flv", "matroska", "mp4", "realmedia", "malformed", "streams"}) {
    for (const std::string& name : corpus_files(folder)) {
      // Exceptions go by full name and win over the ending. at() throws for an ending that has no
      // row, so a new kind of corpus file needs one.
      const int expected =
          exceptions.contains(name) ? exceptions.at(name) : by_ending.at(name.substr(name.rfind('.') + 1));
      const std::string path = corpus_path(name);
      MemoryFile file(read_file(path));
      // The block borrows file.data, so file has to outlive it and keep its contents.
      const kcmn_fal_mem_src block = {.data = file.data.data(), .size = std::ssize(file.data)};
      const int found[] = {detect(path_ops(path.c_str())), detect(memory_ops(&block)), detect(file.ops)};
      EXPECT_THAT(found, testing::Each(expected)) << name;
    }
  }
}

}  // namespace
}  // namespace kpix::test
