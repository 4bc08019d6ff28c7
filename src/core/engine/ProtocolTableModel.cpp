/*
 * Shows the protocol as a sortable table without moving its rows: m_order maps each model row to a
 * protocol position, and a cell is read from the protocol when asked for. loadProtocol fills the
 * mapping in entry order, columnClick sets the sort state, and sortRows rearranges the mapping
 * through compare. As only positions are kept, the mapping is valid just as long as the protocol's
 * rows stay where they are.
 */
#include "core/engine/ProtocolTableModel.h"

#include "core/engine/ProtocolList.h"
#include "core/engine/ProtocolTexts.h"

#include <algorithm>
#include <numeric>

namespace {

int sign(qsizetype value)
{
    // Reduces the difference to its sign before it becomes an int; a plain cast of a wide
    // qsizetype could lose the upper bits and turn the order round.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

ProtocolTableModel::ProtocolTableModel(ProtocolList &protocol, QObject *parent)
    : QAbstractTableModel(parent), m_protocol(protocol)
{}

int ProtocolTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int ProtocolTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

qsizetype ProtocolTableModel::protocolRow(int row) const
{
    // For a row outside the mapping, -1 is no protocol position either, so data() gets an invalid
    // line from it and returns an empty value.
    return row >= 0 && size_t(row) < m_order.size() ? m_order[size_t(row)] : -1;
}

QVariant ProtocolTableModel::data(const QModelIndex &index, int role) const
{
    const ProtocolLine entry =
        index.isValid() ? m_protocol.at(protocolRow(index.row())) : ProtocolLine();
    if (!entry)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case ColSourceFile:
            return entry->SourceFile;
        case ColZipFile:
            return entry->ZipFile;
        case ColAction:
            return actionText(entry->Action);
        case ColVerified:
            return verifyText(entry->Verified);
        }
        return {};
    case Qt::TextAlignmentRole:
        // Relies on the column numbers: the two code columns, 2 and 3, are centred, the two text
        // columns before them are not.
        return column >= ColAction ? QVariant(int(Qt::AlignCenter)) : QVariant();
    case Qt::ToolTipRole:
        // Why the line is a problem, where the codes alone do not say it.
        return entry->Problem.isEmpty() ? QVariant() : QVariant(entry->Problem);
    case VerifyCodeRole:
        return int(entry->Verified);
    case ActionCodeRole:
        return int(entry->Action);
    case BackgroundRgbRole:
    case TextRgbRole:
    case BoldRole:
    case ItalicRole: {
        // The four style roles share one lookup. Other columns, and codes without a style, give no
        // value.
        const auto style =
            column == ColVerified ? verifyCellStyleFor(entry->Verified) : std::nullopt;
        if (!style)
            return {};
        if (role == BackgroundRgbRole)
            return style->background;
        if (role == TextRgbRole)
            return style->text;
        return role == BoldRole ? style->bold : style->italic;
    }
    }
    return {};
}

QVariant ProtocolTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColSourceFile:
        return QStringLiteral("Quell-Datei");
    case ColZipFile:
        return QStringLiteral("Zip-Archiv");
    case ColAction:
        return QStringLiteral("Aktion");
    case ColVerified:
        return QStringLiteral("verifiziert");
    }
    return {};
}

void ProtocolTableModel::clearView()
{
    beginResetModel();
    // The sort column and direction survive, only the rows go.
    m_order.clear();
    endResetModel();
}

void ProtocolTableModel::loadProtocol()
{
    beginResetModel();
    m_order.resize(size_t(m_protocol.count()));
    std::iota(m_order.begin(), m_order.end(), qsizetype(0));
    endResetModel();
    if (m_protocol.ProblemFlag) {
        // Forgetting the sort column makes the click below sort ascending whatever was sorted
        // before; otherwise it would flip the old direction and could put the problems last.
        m_sortColumn = NoSortColumn;
        columnClick(ColVerified);
    }
}

void ProtocolTableModel::columnClick(int column)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // Clicks on columns 0, 2 and 0 in turn give ascending, descending, ascending, as the flip does
    // not ask which column it was.
    m_ascending = m_sortColumn == NoSortColumn ? true : !m_ascending;
    m_sortColumn = column;
    sortRows();
}

void ProtocolTableModel::setSortState(int column, bool ascending)
{
    // Only the state is recorded and no row moves. A column out of range counts as unsorted, so
    // the next click then sorts ascending.
    m_sortColumn = column >= 0 && column < ColumnCount ? column : NoSortColumn;
    m_ascending = ascending;
}

int ProtocolTableModel::compare(int column, qsizetype a, qsizetype b) const
{
    // The protocol rows are in entry order, so their positions are the entry-order tie-break.
    const int byEntryOrder = sign(a - b);
    int result = 0;
    switch (column) {
    case ColSourceFile:
        result = m_protocol.compareSource(a, b);
        if (result == 0)
            result = m_protocol.compareZip(a, b);
        return result;
    case ColZipFile:
        result = m_protocol.compareZip(a, b);
        if (result == 0)
            result = m_protocol.compareSource(a, b);
        return result;
    case ColAction:
        result = int(m_protocol.actionAt(a)) - int(m_protocol.actionAt(b));
        break;
    case ColVerified:
        result =
            verifySortRank(m_protocol.verifiedAt(a)) - verifySortRank(m_protocol.verifiedAt(b));
        break;
    }
    // The direction is applied to the tie-break too: for rows 3 and 7 with the same action,
    // ascending shows 3 first and descending 7.
    return result != 0 ? result : byEntryOrder;
}

void ProtocolTableModel::sortRows()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<qsizetype> oldOrder = m_order;
    const int direction = m_ascending ? 1 : -1;
    // Rows equal in both source file and archive compare as 0 in the text columns; the stable sort
    // leaves them in their present order.
    std::stable_sort(m_order.begin(), m_order.end(), [this, direction](qsizetype a, qsizetype b) {
        return direction * compare(m_sortColumn, a, b) < 0;
    });
    if (!before.isEmpty()) {
        // The inverse of m_order, from protocol position to new model row: an order of {2, 0, 1}
        // gives {1, 2, 0}. A persistent index goes from its old row through oldOrder to the
        // position and from there to the new row, so selections stay on their entries.
        std::vector<int> newRowOf(m_order.size());
        for (size_t row = 0; row < m_order.size(); ++row)
            newRowOf[size_t(m_order[row])] = int(row);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &index : before)
            after.append(
                this->index(newRowOf[size_t(oldOrder[size_t(index.row())])], index.column()));
        // Pairs the lists by position, so after must hold one index for each of before, in the
        // same order.
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
