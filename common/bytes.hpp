// Spans of bytes, numbers in either byte order, and four-character codes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace kpix {

static_assert(std::endian::native == std::endian::little);

using Bytes = std::span<const uint8_t>;

// What a C caller passed as a pointer and a length; empty for NULL or a negative length.
inline Bytes bytes_of(const void* data, int size) {
  return data && size > 0 ? Bytes(static_cast<const uint8_t*>(data), static_cast<size_t>(size)) : Bytes();
}

inline Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view text_of(Bytes bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether `text` stands at `offset`. A literal's zero bytes count, but for its terminator.
template <size_t N>
bool has_text(Bytes bytes, const char (&text)[N], size_t offset = 0) {
  return offset <= bytes.size() && bytes.size() - offset >= N - 1 &&
         std::memcmp(&bytes[offset], text, N - 1) == 0;
}

// memcpy, which an empty span with a null pointer may be given to.
inline void copy_bytes(void* to, Bytes from) {
  if (!from.empty()) std::memcpy(to, from.data(), from.size());
}

template <class T>
constexpr T swap_bytes(T value) {
  static_assert(std::is_unsigned_v<T>);
  if constexpr (sizeof(T) == 2) return __builtin_bswap16(value);
  if constexpr (sizeof(T) == 4) return __builtin_bswap32(value);
  if constexpr (sizeof(T) == 8) return __builtin_bswap64(value);
  return value;
}

// Unchecked access at any alignment, for memory whose extent the caller has established.
template <class T>
T load_le(const void* from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

template <class T>
T load_be(const void* from) {
  return swap_bytes(load_le<T>(from));
}

template <class T>
void store_le(void* to, std::type_identity_t<T> value) {
  std::memcpy(to, &value, sizeof value);
}

template <class T>
void store_be(void* to, std::type_identity_t<T> value) {
  store_le<T>(to, swap_bytes(value));
}

// Four characters as a big-endian read gives them: box types and handle tags.
constexpr uint32_t fourcc_be(const char (&text)[5]) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = code << 8 | static_cast<uint8_t>(text[i]);
  return code;
}

// Four characters as a little-endian read gives them: RIFF chunk ids and codec fourccs.
constexpr uint32_t fourcc_le(const char (&text)[5]) { return swap_bytes(fourcc_be(text)); }

// The offset of the first 00 00 01 at or after `from`, or the size when there is none. Another third
// byte, which must not be 0, may be asked for.
inline size_t find_start_code(Bytes bytes, size_t from = 0, uint8_t third = 1) {
  for (size_t at = from + 2; at < bytes.size(); at += 3) {
    const auto* one = static_cast<const uint8_t*>(std::memchr(&bytes[at], third, bytes.size() - at));
    if (!one) break;
    at = static_cast<size_t>(one - bytes.data());
    if (one[-1] == 0 && one[-2] == 0) return at - 2;
  }
  return bytes.size();
}

}  // namespace kpix
