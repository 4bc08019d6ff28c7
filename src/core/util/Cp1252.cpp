/*
 * Converts between code page 1252 and Unicode one unit at a time, so the length stays the same in
 * both directions. Both directions use the one table HighControls: decoding indexes it by byte,
 * encoding searches it.
 */
#include "core/util/Cp1252.h"

#include <array>

namespace {

// Unicode code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The index gives the byte: U+2013 stands at index 22, so it becomes 0x80 + 22 = 0x96. U+0080
    // is not in the table and yields -1.
    for (size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

namespace Cp1252 {

QString toUnicode(const QByteArray &bytes)
{
    QString result(bytes.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (const char ch : bytes) {
        // char may be signed; without the cast, bytes from 0x80 on could turn negative and miss
        // the table.
        const auto b = static_cast<unsigned char>(ch);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(HighControls[b - 0x80]) : QChar(char16_t(b));
    }
    return result;
}

QByteArray fromUnicode(const QString &text)
{
    QByteArray result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const int b = encodeChar(c.unicode());
        result.append(b < 0 ? '?' : static_cast<char>(b));
    }
    return result;
}

bool canEncode(const QString &text)
{
    for (const QChar c : text) {
        if (encodeChar(c.unicode()) < 0)
            return false;
    }
    return true;
}

} // namespace Cp1252
