/*
 * Keeps a combo box's typed values newest first, read by load and rewritten whole by accept when
 * an entry moves or is added.
 */
#include "core/settings/HistoryList.h"

#include "core/settings/Registry.h"
#include "core/util/TextUtils.h"

HistoryList::HistoryList(QString valueName, int maxCount)
    : m_valueName(std::move(valueName)), m_maxCount(qMax(0, maxCount))
{}

void HistoryList::load()
{
    m_items = textToLines(RegReadString(StatusKey, m_valueName, QString()));
    if (m_items.size() > m_maxCount)
        m_items.resize(m_maxCount);
}

bool HistoryList::accept(const QString &text)
{
    if (text == m_lastAccepted)
        return false;
    m_lastAccepted = text;
    qsizetype index = 0;
    // The search ignores case, so with "/tmp/a" stored, accepting "/TMP/A" moves the old entry up
    // in its stored spelling.
    while (index < m_items.size() && m_items.at(index).compare(text, Qt::CaseInsensitive) != 0)
        ++index;
    if (index == m_items.size())
        index = -1;
    if (index == 0)
        return false;
    if (index > 0)
        m_items.move(index, 0);
    else
        m_items.prepend(text);
    RegWriteString(StatusKey, m_valueName, linesToText(m_items));
    return true;
}
