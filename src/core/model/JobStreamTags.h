#pragma once

#include <QtGlobal>

// Tag bytes of the job file's value encoding.
namespace JobStreamTags {
inline constexpr quint8 Int8 = 2;
inline constexpr quint8 Int16 = 3;
inline constexpr quint8 Int32 = 4;
inline constexpr quint8 ShortString = 6; // 1-byte length, code page 1252
inline constexpr quint8 False = 8;
inline constexpr quint8 True = 9;
inline constexpr quint8 LongString = 12;  // 4-byte length, code page 1252
inline constexpr quint8 Utf16String = 18; // 4-byte count of UTF-16LE units; read only
inline constexpr quint8 Utf8String = 20;  // 4-byte length
} // namespace JobStreamTags
