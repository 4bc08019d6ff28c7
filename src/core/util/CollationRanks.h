#pragma once

#include <QCollator>
#include <QStringView>

#include <vector>

// The place of each text in the collator's order as a dense rank: texts the collator holds
// equal share a rank, and the first text has rank 0. Texts of ASCII characters only are ordered
// by the collator's ASCII table where it is exact, every other text by the collator's own sort
// key, and the two sorted lists are merged by the collator; so a list of many plain names costs
// a small part of sort keys for all of them, with the collator's order all the same.
std::vector<int> collationRanks(const std::vector<QStringView> &texts, const QCollator &collator);
