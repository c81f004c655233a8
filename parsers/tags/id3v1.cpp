/*
 * Reads the fixed 128-byte tag at a file's end and holds the numbered genre list, which the ID3v2
 * reader shares through id3_genre(). Fields must be taken in their stored order, since each one
 * moves the reader on to the next. Texts already present and numbers that are not negative are
 * kept, so an earlier tag takes precedence; unknown numbers must be negative beforehand, because a
 * zero counts as known.
 */
#include <algorithm>

#include "parsers/tags/id3.hpp"

namespace kpix {
namespace {

// ID3v2.3.0, appendix A, and from 80 on its customary extension.
constexpr std::string_view kGenres =
    "Blues|Classic Rock|Country|Dance|Disco|Funk|Grunge|Hip-Hop|Jazz|Metal|New Age|Oldies|Other|Pop|R&B|"
    "Rap|Reggae|Rock|Techno|Industrial|Alternative|Ska|Death Metal|Pranks|Soundtrack|Euro-Techno|Ambient|"
    "Trip-Hop|Vocal|Jazz+Funk|Fusion|Trance|Classical|Instrumental|Acid|House|Game|Sound Clip|Gospel|"
    "Noise|AlternRock|Bass|Soul|Punk|Space|Meditative|Instrumental Pop|Instrumental Rock|Ethnic|Gothic|"
    "Darkwave|Techno-Industrial|Electronic|Pop-Folk|Eurodance|Dream|Southern Rock|Comedy|Cult|Gangsta|"
    "Top 40|Christian Rap|Pop/Funk|Jungle|Native American|Cabaret|New Wave|Psychadelic|Rave|Showtunes|"
    "Trailer|Lo-Fi|Tribal|Acid Punk|Acid Jazz|Polka|Retro|Musical|Rock & Roll|Hard Rock|Folk|Folk-Rock|"
    "National Folk|Swing|Fast Fusion|Bebob|Latin|Revival|Celtic|Bluegrass|Avantgarde|Gothic Rock|"
    "Progressive Rock|Psychedelic Rock|Symphonic Rock|Slow Rock|Big Band|Chorus|Easy Listening|Acoustic|"
    "Humour|Speech|Chanson|Opera|Chamber Music|Sonata|Symphony|Booty Bass|Primus|Porn Groove|Satire|"
    "Slow Jam|Club|Tango|Samba|Folklore|Ballad|Power Ballad|Rhythmic Soul|Freestyle|Duet|Punk Rock|"
    "Drum Solo|A capella|Euro-House|Dance Hall|Goa|Drum & Bass|Club-House|Hardcore|Terror|Indie|BritPop|"
    "Negerpunk|Polsk Punk|Beat|Christian Gangsta Rap|Heavy Metal|Black Metal|Crossover|"
    "Contemporary Christian|Christian Rock|Merengue|Salsa|Thrash Metal|Anime|Jpop|Synthpop|";

constexpr size_t kTagSize = 128;
constexpr size_t kTextSize = 30;

}  // namespace

std::string_view id3_genre(uint32_t index) {
  std::string_view names = kGenres;
  // Each step drops one name and its bar, so index 2 passes "Blues|" and "Classic Rock|" and
  // leaves "Country" in front. The bar after the last name lets that one go too, which leaves
  // nothing for an index beyond the list.
  for (; index > 0 && !names.empty(); --index) names.remove_prefix(names.find('|') + 1);
  return {names.data(), names.empty() ? 0 : names.find('|')};
}

bool read_id3v1(FileReader& file, TagStore& tags) {
  file.seek(file.size() - static_cast<int64_t>(kTagSize));
  ByteReader tag = file.sub(kTagSize);
  if (!tag.accept("TAG")) return false;

  for (const kpix_tag_field field : {KPIX_TAG_TITLE, KPIX_TAG_ARTIST, KPIX_TAG_ALBUM}) {
    const Bytes text = tag.take(kTextSize);
    // A text that fills its field has no terminator, so the end of the field serves as well.
    tags.offer_text(field, KPIX_TEXT_LATIN1, {text.begin(), std::find(text.begin(), text.end(), 0)});
  }

  const Bytes year = tag.take(4);
  // A year that is blank or only partly digits leaves the field unknown.
  if (tags.year < 0 &&
      std::all_of(year.begin(), year.end(), [](uint8_t c) { return c >= '0' && c <= '9'; })) {
    tags.year = 0;
    for (const uint8_t digit : year) tags.year = tags.year * 10 + digit - '0';
  }

  // Version 1.1 ends the comment two bytes early, with a zero and the track.
  tag.skip(kTextSize - 2);
  // Read as one number, a zero byte and track 7 give 7, while comment letters such as "ab" give
  // 24930 and fail the range check.
  const int track = tag.be16();
  if (tags.track < 0 && track > 0 && track <= UINT8_MAX) tags.track = track;

  if (const std::string_view genre = id3_genre(tag.u8()); !genre.empty()) {
    tags.offer_text(KPIX_TAG_GENRE, KPIX_TEXT_LATIN1, bytes_of(genre));
  }
  return true;
}

}  // namespace kpix
