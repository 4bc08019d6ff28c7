#include "core/util/CollationRanks.h"

#include "core/util/AsciiCollation.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <future>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// Fewer texts are sorted faster than a thread starts.
constexpr size_t ParallelFrom = 4096;

// Texts of one kind with their keys; sort() orders both by the keys.
template <typename Key> struct SortedPart
{
    std::vector<size_t> texts; // indexes into the texts ranked
    std::vector<Key> keys;

    template <typename Less> void sort(Less less)
    {
        std::vector<size_t> order(texts.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [this, &less](size_t a, size_t b) { return less(keys[a], keys[b]); });
        std::vector<size_t> sortedTexts;
        std::vector<Key> sortedKeys;
        sortedTexts.reserve(order.size());
        sortedKeys.reserve(order.size());
        for (size_t i : order) {
            sortedTexts.push_back(texts[i]);
            sortedKeys.push_back(std::move(keys[i]));
        }
        texts = std::move(sortedTexts);
        keys = std::move(sortedKeys);
    }
};

} // namespace

std::vector<int> collationRanks(const std::vector<QStringView> &texts, const QCollator &collator)
{
    const std::shared_ptr<const AsciiCollation> table = AsciiCollation::forCollator(collator);
    SortedPart<std::string_view> ascii;
    SortedPart<QCollatorSortKey> collated;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (table->usable() && AsciiCollation::isAscii(texts[i]))
            ascii.texts.push_back(i);
        else
            collated.texts.push_back(i);
    }
    std::string keyBytes;
    const auto sortAscii = [&] {
        size_t characters = 0;
        for (size_t i : ascii.texts)
            characters += size_t(texts[i].size());
        keyBytes.reserve(2 * characters + ascii.texts.size()); // both levels of a key with case
        std::vector<size_t> keyEnds;
        keyEnds.reserve(ascii.texts.size());
        for (size_t i : ascii.texts) {
            table->appendKey(texts[i], keyBytes);
            keyEnds.push_back(keyBytes.size());
        }
        // The views are taken once all keys are in place: appending may move the bytes.
        ascii.keys.reserve(keyEnds.size());
        size_t keyStart = 0;
        for (size_t end : keyEnds) {
            ascii.keys.emplace_back(keyBytes.data() + keyStart, end - keyStart);
            keyStart = end;
        }
        ascii.sort(std::less<std::string_view>());
    };
    // The ASCII part is sorted on a second thread while this one makes the collator's keys;
    // the table and the texts are only read there. Without a thread it is sorted here.
    std::future<void> asciiSorted;
    if (ascii.texts.size() >= ParallelFrom && !collated.texts.empty()) {
        try {
            asciiSorted = std::async(std::launch::async, sortAscii);
        } catch (const std::system_error &) {
        }
    }
    collated.keys.reserve(collated.texts.size());
    for (size_t i : collated.texts)
        collated.keys.push_back(collator.sortKey(texts[i].toString()));
    collated.sort(
        [](const QCollatorSortKey &x, const QCollatorSortKey &y) { return x.compare(y) < 0; });
    if (asciiSorted.valid())
        asciiSorted.get();
    else
        sortAscii();

    // Merged in the collator's order; equal neighbours of one part are told by their keys,
    // neighbours from different parts by the collator.
    std::vector<int> ranks(texts.size());
    size_t a = 0;
    size_t c = 0;
    int rank = -1;
    enum class Part
    {
        None,
        Ascii,
        Collated
    } previousPart = Part::None;
    size_t previous = 0;
    while (a < ascii.texts.size() || c < collated.texts.size()) {
        bool takeAscii = c == collated.texts.size();
        if (!takeAscii && a < ascii.texts.size())
            takeAscii = collator.compare(texts[ascii.texts[a]], texts[collated.texts[c]]) <= 0;
        const Part part = takeAscii ? Part::Ascii : Part::Collated;
        const size_t text = takeAscii ? ascii.texts[a] : collated.texts[c];
        bool equal = false;
        if (previousPart == Part::Ascii && part == Part::Ascii)
            equal = ascii.keys[a - 1] == ascii.keys[a];
        else if (previousPart == Part::Collated && part == Part::Collated)
            equal = collated.keys[c - 1].compare(collated.keys[c]) == 0;
        else if (previousPart != Part::None)
            equal = collator.compare(texts[previous], texts[text]) == 0;
        if (!equal)
            ++rank;
        ranks[text] = rank;
        previousPart = part;
        previous = text;
        if (takeAscii)
            ++a;
        else
            ++c;
    }
    return ranks;
}
