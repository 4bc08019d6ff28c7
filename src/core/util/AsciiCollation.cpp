#include "core/util/AsciiCollation.h"

#include <QString>

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

constexpr int AsciiCount = 128;

int signOf(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

AsciiCollation::AsciiCollation(const QCollator &collator)
    : m_caseSensitive(collator.caseSensitivity() == Qt::CaseSensitive)
{
    // The primary weights come from the collator without regard to case, so that "a" and "A"
    // share one; with regard to case the collator compares the case only where everything else
    // is equal, which is the second level of the key.
    QCollator folded(collator.locale());
    folded.setNumericMode(collator.numericMode());
    folded.setIgnorePunctuation(collator.ignorePunctuation());
    folded.setCaseSensitivity(Qt::CaseInsensitive);

    std::vector<QString> single(AsciiCount);
    for (int c = 0; c < AsciiCount; ++c)
        single[size_t(c)] = QString(QChar(c));
    std::vector<int> order(AsciiCount);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return folded.compare(single[size_t(a)], single[size_t(b)]) < 0;
    });
    // The collator's compare takes an empty text for less than any other, also one that it
    // ignores entirely, so ignored characters are found behind a letter.
    const QString letter(QLatin1Char('a'));
    int weight = 0;
    int previous = -1;
    for (int c : order) {
        if (folded.compare(letter + QChar(c), letter) == 0)
            continue; // ignored: primary weight 0
        if (previous < 0 || folded.compare(single[size_t(previous)], single[size_t(c)]) != 0)
            ++weight;
        m_primary[size_t(c)] = char(weight);
        previous = c;
    }

    if (m_caseSensitive) {
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const auto pa = quint8(m_primary[size_t(a)]);
            const auto pb = quint8(m_primary[size_t(b)]);
            if (pa != pb)
                return pa < pb;
            return collator.compare(single[size_t(a)], single[size_t(b)]) < 0;
        });
        int place = 0;
        previous = -1;
        for (int c : order) {
            if (previous < 0 || m_primary[size_t(previous)] != m_primary[size_t(c)])
                place = 1;
            else if (collator.compare(single[size_t(previous)], single[size_t(c)]) != 0)
                ++place;
            m_tertiary[size_t(c)] = char(place);
            previous = c;
        }
    }
    m_usable = agreesWithCollator(collator);
}

// Keys and collator are compared on every text of one and two characters and on every three
// lower-case letters, where the letters that a locale joins would show. Both orders are total,
// so they agree on all these texts when they agree on each neighbouring pair of the one order.
bool AsciiCollation::agreesWithCollator(const QCollator &collator) const
{
    std::vector<QString> texts;
    texts.reserve(AsciiCount + AsciiCount * AsciiCount + 26 * 26 * 26);
    for (int a = 0; a < AsciiCount; ++a) {
        texts.emplace_back(QChar(a));
        for (int b = 0; b < AsciiCount; ++b)
            texts.push_back(QString(QChar(a)) + QChar(b));
    }
    for (char16_t a = u'a'; a <= u'z'; ++a) {
        for (char16_t b = u'a'; b <= u'z'; ++b) {
            for (char16_t c = u'a'; c <= u'z'; ++c)
                texts.push_back(QString(QChar(a)) + QChar(b) + QChar(c));
        }
    }
    std::vector<std::string> keys(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        keys[i] = key(texts[i]);
    std::vector<size_t> order(texts.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const size_t a = order[k];
        const size_t b = order[k + 1];
        if (signOf(keys[a].compare(keys[b])) != signOf(collator.compare(texts[a], texts[b])))
            return false;
    }
    return true;
}

std::shared_ptr<const AsciiCollation> AsciiCollation::forCollator(const QCollator &collator)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const AsciiCollation>> tables;
    const QString settings = collator.locale().bcp47Name() + QLatin1Char('/') +
                             QString::number(int(collator.caseSensitivity())) +
                             QString::number(int(collator.numericMode())) +
                             QString::number(int(collator.ignorePunctuation()));
    const std::lock_guard lock(mutex);
    auto &table = tables[settings];
    if (!table)
        table = std::make_shared<const AsciiCollation>(collator);
    return table;
}

bool AsciiCollation::isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < AsciiCount; });
}

void AsciiCollation::appendKey(QStringView asciiText, std::string &keys) const
{
    for (QChar c : asciiText) {
        if (const char weight = m_primary[c.unicode()])
            keys.push_back(weight);
    }
    if (!m_caseSensitive)
        return;
    // Below every primary weight, so that a text that is the start of another sorts first.
    keys.push_back('\0');
    for (QChar c : asciiText) {
        if (m_primary[c.unicode()])
            keys.push_back(m_tertiary[c.unicode()]);
    }
}

std::string AsciiCollation::key(QStringView asciiText) const
{
    std::string bytes;
    bytes.reserve(size_t(asciiText.size()));
    appendKey(asciiText, bytes);
    return bytes;
}
