/*
 * Presents a list of run records as a flat, read-only table with one row per record. setRecords()
 * replaces the whole list, and data() then answers each cell from the record of its row. The
 * display role gives German text, while Qt::UserRole gives a value that a sorting proxy can
 * compare.
 */
#include "gui/history/RunHistoryModel.h"

#include "core/app/RunAftermath.h"

#include <QBrush>
#include <QColor>

RunHistoryModel::RunHistoryModel(QObject *parent) : QAbstractTableModel(parent) {}

void RunHistoryModel::setRecords(QList<RunRecord> records)
{
    // The reset pair makes attached proxies and views drop their old indexes. References obtained
    // from record() do not outlive this call either.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int RunHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no child rows.
    return parent.isValid() ? 0 : int(m_records.size());
}

int RunHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const RunRecord &record = m_records.at(index.row());
    // Only runs with hadProblems() get a colour, over the whole row: light red if the exit code
    // counts as a failure, otherwise pale yellow.
    if (role == Qt::BackgroundRole && record.hadProblems())
        return QBrush(RunAftermath::isFailure(record.exitCode) ? QColor(0xFF, 0xD6, 0xD6)
                                                               : QColor(0xFF, 0xF4, 0xC2));
    if (role == Qt::ToolTipRole && index.column() == ColResult)
        return RunAftermath::exitCodeMeaning(record.exitCode);
    if (role == Qt::ToolTipRole && index.column() == ColJob)
        return record.jobFile;
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return {};
    const bool sortValue = role == Qt::UserRole;
    switch (index.column()) {
    case ColStarted:
        // The sort value stays a date, because as text "02.01.2025" would come before
        // "31.12.2024".
        return sortValue ? QVariant(record.started)
                         : QVariant(record.started.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    case ColJob:
        return record.jobName();
    case ColResult:
        return sortValue ? QVariant(record.exitCode)
                         : QVariant(RunAftermath::resultText(record.exitCode));
    case ColFiles:
        return record.packedFiles;
    case ColProblems:
        return record.problems;
    case ColHost:
        return record.host;
    case ColKind:
        return record.unattended ? QStringLiteral("unbeaufsichtigt") : QStringLiteral("im Fenster");
    default:
        return {};
    }
}

QVariant RunHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColStarted:
        return QStringLiteral("Beginn");
    case ColJob:
        return QStringLiteral("Packwart-Datei");
    case ColResult:
        return QStringLiteral("Ergebnis");
    case ColFiles:
        return QStringLiteral("Dateien");
    case ColProblems:
        return QStringLiteral("Probleme");
    case ColHost:
        return QStringLiteral("Rechner");
    case ColKind:
        return QStringLiteral("Start");
    default:
        return {};
    }
}
