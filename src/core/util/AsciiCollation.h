#pragma once

#include <QCollator>
#include <QStringView>

#include <array>
#include <memory>
#include <string>

// A collator's order of texts made of ASCII characters only, as byte keys that compare as the
// collator compares the texts, but cost a small part of the collator's own sort key. The weight
// of each of the 128 characters is taken from the collator itself. That is exact only where the
// collator weighs such texts character by character; a locale that sorts two letters as one
// (a "ch" after "h") or a numeric comparison does not, and the check made with the table finds
// that and leaves the table unusable, so that callers use the collator.
class AsciiCollation
{
public:
    explicit AsciiCollation(const QCollator &collator);

    // The table of a collator's locale and settings, made once and kept for the process.
    static std::shared_ptr<const AsciiCollation> forCollator(const QCollator &collator);

    // Whether the keys give the collator's order for every pair of ASCII texts.
    bool usable() const { return m_usable; }
    static bool isAscii(QStringView text);
    // Appends the key of an ASCII text to keys. Two keys compared byte by byte (a key that is
    // the start of the other first) give the collator's result for their texts.
    void appendKey(QStringView asciiText, std::string &keys) const;
    std::string key(QStringView asciiText) const;

private:
    bool agreesWithCollator(const QCollator &collator) const;

    // 0 for characters the collator ignores, else the character's place in the collation,
    // letters of both cases sharing one.
    std::array<char, 128> m_primary{};
    // The place among the characters of the same primary weight: the case, where the collator
    // tells case apart.
    std::array<char, 128> m_tertiary{};
    bool m_caseSensitive = false;
    bool m_usable = false;
};
