// The Tags element (RFC 9559, 5.1.8) and the tag record.
#include <chrono>

#include "parsers/matroska/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

constexpr Field kSimpleTagFields[] = {
    KMKVD_FIELD(kTagName, kmkvd_simpletag, name, kCutText),
    KMKVD_FIELD(kTagLanguage, kmkvd_simpletag, language, kCutText),
    KMKVD_FIELD(kTagString, kmkvd_simpletag, string, kCutText),
};

constexpr struct {
  char name[14];
  kpix_tag_field field;
} kTagNames[] = {
    {"TITLE", KPIX_TAG_TITLE},         {"ARTIST", KPIX_TAG_ARTIST},
    {"BAND", KPIX_TAG_ARTIST},         {"ALBUM", KPIX_TAG_ALBUM},
    {"GENRE", KPIX_TAG_GENRE},         {"COMMENT", KPIX_TAG_GENRE},
    {"DESCRIPTION", KPIX_TAG_GENRE},   {"COMPOSER", KPIX_TAG_COMPOSER},
    {"WRITTEN_BY", KPIX_TAG_LYRICIST}, {"SCREENPLAY_BY", KPIX_TAG_LYRICIST},
    {"DATE_RELEASED", KPIX_TAG_DATE},  {"DATE_RELEASE", KPIX_TAG_DATE},
};

bool read_simple_tag(ElementReader& file, kmkvd_simpletag& tag) {
  return file.walk_fields(element_of(tag), Sizes::kBelow2G, kSimpleTagFields, &tag);
}

bool check_targets(ElementReader& file, const Element& targets) {
  return file.walk_fields(targets, Sizes::kBelow2G, {}, nullptr);
}

bool keep_if_first(Array<TagValue>& values, const kmkvd_simpletag& tag) {
  for (const auto& [name, field] : kTagNames) {
    if (std::strcmp(tag.name, name) != 0) continue;
    if (!tag.string[0] || std::ranges::find(values, field, &TagValue::field) != values.end()) break;
    TagValue value = {.field = field};
    std::strcpy(value.text, tag.string);
    return values.push_back(value);
  }
  return true;
}

bool read_tag(Demuxer& demuxer, ElementReader& file, const Element& element) {
  return file.walk(element, Sizes::kBelow2G, [&](const Element& child) {
    if (child.id == kTargets) return check_targets(file, child);
    if (child.id != kSimpleTag) return true;
    kmkvd_simpletag tag = {};
    return read_simple_tag(file, place(tag, child)) && keep_if_first(demuxer.tag_values, tag);
  });
}

int year_of(int64_t date_utc) {
  using namespace std::chrono;
  constexpr sys_days kEpoch = year(2001) / January / 1;
  return static_cast<int>(year_month_day(kEpoch + floor<days>(nanoseconds(date_utc))).year());
}

bool fill_tags(Demuxer& demuxer) {
  const auto offer = [&](kpix_tag_field field, std::string_view text) {
    return text.empty() || demuxer.tags.offer_text(field, KPIX_TEXT_UTF8, bytes_of(text));
  };
  if (!offer(KPIX_TAG_TITLE, demuxer.info.title)) return false;
  if (demuxer.info.date_utc != 0) demuxer.tags.year = year_of(demuxer.info.date_utc);
  return std::ranges::all_of(demuxer.tag_values,
                             [&](const TagValue& value) { return offer(value.field, value.text); });
}

}  // namespace

bool read_tags(Demuxer& demuxer, ElementReader& file, const Element& tags) {
  const bool read = file.walk(tags, Sizes::kBelow2G, [&](const Element& child) {
    return child.id != kTag || read_tag(demuxer, file, child);
  });
  if (!read) demuxer.tag_values.clear();
  return read;
}

bool map_tags(Demuxer& demuxer) {
  if (!fill_tags(demuxer)) log_line(Log::kError, kLogTag, "alloc failed");
  demuxer.tag_values = {};
  return demuxer.has_tags || demuxer.info.title[0] || demuxer.info.date_utc != 0;
}

}  // namespace kpix::matroska

using namespace kpix::matroska;

int parse_tags(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* tags) {
  const int result = read_into_handle(handle, ops, file, tags, read_tags);
  if (result == 0) map_tags(*handle);
  return result;
}

int parse_tag(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* tag) {
  const int result = read_into_handle(handle, ops, file, tag, read_tag);
  if (result == 0) map_tags(*handle);
  return result;
}

int parse_tag_simpletag(const kcmn_fal_ops* ops, void* file, kmkvd_simpletag* tag) {
  return read_record(ops, file, tag, read_simple_tag);
}

int parse_tag_targets(const kcmn_fal_ops* ops, void* file, const kmkvd_element* targets) {
  LentFile reader(ops, file);
  return reader.finish(targets && check_targets(reader, element_of(*targets)));
}
