// Prints the details and tags of a media file, and writes one of its key frames as a PNG.
//
//   thumbnail FILE OUT.png [SECONDS [WIDTHxHEIGHT]]
//
// Without a time it takes the middle of the file. The picture keeps its shape inside the size, 320x180 unless
// one is given, between transparent margins.
#include <kpix/kpix.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <png.h>

// Opens the file named on the command line, prints what the library found in it, and has one key
// frame drawn into an RGBA buffer that libpng writes out. main holds the handle from kpix_open to
// kpix_close, and the details and their tags are read between the two. write_thumbnail owns the
// picture buffer and frees it whether or not the extraction works. Failures go through fail, whose
// result becomes the exit status.
static int fail(const char* sentence) {
  fprintf(stderr, "%s\n", sentence);
  return EXIT_FAILURE;
}

static double seconds_of(kpix_time time) { return (double)time / KPIX_TIME_PER_SECOND; }

// Texts come from strangers, so control characters never reach the terminal.
static void put_character(uint32_t c) {
  // The ranges are the C0 controls, DEL with the C1 controls, and the UTF-16 surrogates, which
  // have no valid UTF-8 form. A line break or tab inside a tag therefore also prints as '?'.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) c = '?';
  // Writes one to three bytes of UTF-8. U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
  if (c >= 0x800) putchar(0xE0 | c >> 12);
  if (c >= 0x80) putchar(c >= 0x800 ? 0x80 | (c >> 6 & 0x3F) : 0xC0 | c >> 6);
  putchar(c >= 0x80 ? 0x80 | (c & 0x3F) : c);
}

static void print_text(const char* label, const kpix_tag_text* text) {
  // Serves both as a flag and as the number of extra bytes in a unit, so the loop below steps by 1
  // or 2 and ignores an odd byte at the end.
  const int wide = text->encoding == KPIX_TEXT_UTF16LE || text->encoding == KPIX_TEXT_UTF16BE;
  // The offset of the low byte within a unit. The big-endian bytes 00 41 are read as data[1] |
  // data[0] << 8, which is 0x41.
  const int low = text->encoding == KPIX_TEXT_UTF16BE;
  if (text->length == 0) return;
  printf("%s: ", label);
  for (int i = 0; i + wide < text->length; i += 1 + wide) {
    uint32_t c = wide ? text->data[i + low] | text->data[i + !low] << 8 : text->data[i];
    // The length may include a terminator, which must not be printed.
    if (c == 0) break;
    if (text->encoding == KPIX_TEXT_UTF8 && c >= 0xC0) {
      int more = c >= 0xE0 ? 2 : 1;
      // The shifted mask keeps the payload of the lead byte: five bits before one more byte, four
      // before two. C3 A9 becomes 3 << 6 | 0x29, which is 0xE9. The test on i keeps a sequence
      // that is cut short from reading past the text.
      for (c &= 0x3F >> more; more > 0 && i + 1 < text->length; --more) c = c << 6 | (text->data[++i] & 0x3F);
    }
    put_character(c);
  }
  putchar('\n');
}

static void print_details(const kpix_details* details) {
  static const char* const labels[KPIX_TAG_TEXTS] = {
      "title", "artist", "album", "genre", "album artist", "author", "composer", "lyricist", "date"};
  printf("media type %d, %.3f s\n", details->media_type, seconds_of(details->duration));
  for (const kpix_vid_desc* v = details->vid; v < details->vid + details->video_count; ++v) {
    printf("video: codec %d, %dx%d, %d frames/s\n", v->codec_id, v->width, v->height, v->fps);
  }
  for (const kpix_aud_desc* a = details->aud; a < details->aud + details->audio_count; ++a) {
    printf("audio: codec %d, %d Hz, %d channels\n", a->codec_id, a->sample_rate, a->channels);
  }
  for (int i = 0; i < details->text_count; ++i) printf("text: codec %d\n", details->txt[i].codec_id);
  for (const kpix_img_info* p = details->img; p < details->img + details->picture_count; ++p) {
    printf("cover: type %d, %dx%d\n", p->type, p->width, p->height);
  }
  if (!details->tags) return;
  for (int i = 0; i < KPIX_TAG_TEXTS; ++i) print_text(labels[i], &details->tags->text[i]);
  // An unknown number is -1 or 0 depending on the format, so only positive values are printed.
  if (details->tags->year > 0) printf("year: %d\n", details->tags->year);
  if (details->tags->track > 0) printf("track: %d\n", details->tags->track);
}

static int write_thumbnail(kpix_handle* file, kpix_time time, int width, int height, const char* path) {
  kimgp_image picture;
  if (kpixc_dbuf_alloc_rgb(width, height, KIMGP_FMT_RGBA8888, &picture) != 0) {
    return fail("There is not enough memory for that size.");
  }
  // Pixels that the fitted picture does not cover keep alpha 0 and become the transparent margins.
  // The cast makes the product a size_t, so a large size does not overflow an int.
  memset(picture.plane[0], 0, (size_t)picture.stride[0] * height);

  const kpix_request request = {.stream = 0, .time = time, .options = KPIX_PLACE_FIT};
  // libpng counts the row stride in components. Each of the four here is one byte, so the stride
  // in bytes can be passed on unchanged.
  png_image png = {.version = PNG_IMAGE_VERSION, .width = width, .height = height, .format = PNG_FORMAT_RGBA};
  kpix_time landed;
  int status = EXIT_SUCCESS;
  if (kpix_extract(file, &request, &picture, &landed) != KPIX_OK) {
    status = fail("No picture could be made from this file at that time and size.");
  } else if (!png_image_write_to_file(&png, path, 0, picture.plane[0], picture.stride[0], NULL)) {
    status = fail("The PNG could not be written.");
  } else {
    // landed is read only after a successful extraction. It can differ from the requested time,
    // because the picture comes from a key frame.
    printf("wrote %s, the key frame at %.3f s\n", path, seconds_of(landed));
  }
  kpixc_dbuf_free(&picture);
  return status;
}

int main(int argc, char** argv) {
  double seconds = 0;
  int width = 320, height = 180;
  // Each part of the size takes at most five digits, so neither can exceed 99999. Arguments that
  // are left out keep the defaults set above.
  if (argc < 3 || argc > 5 || (argc > 3 && sscanf(argv[3], "%lf", &seconds) != 1) ||
      (argc > 4 && (sscanf(argv[4], "%5dx%5d", &width, &height) != 2 || width < 1 || height < 1))) {
    return fail("Usage: thumbnail FILE OUT.png [SECONDS [WIDTHxHEIGHT]]");
  }

  kpix_details details;
  int err;
  kpix_handle* file = kpix_open(argv[1], &details, &err);
  if (!file) {
    return fail(err == KPIX_ERR_OPEN ? "The file cannot be opened."
                                     : "This is not a media file that libkpix can read.");
  }
  print_details(&details);

  int status = EXIT_SUCCESS;
  if (details.video_count == 0) {
    // A file without video is not treated as a failure: the exit status stays EXIT_SUCCESS.
    puts("There is no video, so no thumbnail was written.");
  } else if (!(seconds >= 0 && seconds <= seconds_of(details.duration))) {
    // The range test is negated as a whole so that NaN, which sscanf accepts as a number, ends up
    // here too.
    status = fail("That time lies outside the file.");
  } else {
    // Tests argc rather than seconds, so an explicit 0 asks for the start and not the middle. An
    // argument of 2.5 becomes 25000000 units.
    const kpix_time time = argc > 3 ? (kpix_time)(seconds * KPIX_TIME_PER_SECOND) : details.duration / 2;
    status = write_thumbnail(file, time, width, height, argv[2]);
  }
  kpix_close(file);
  return status;
}
