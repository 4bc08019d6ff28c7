#pragma once

#include "core/history/RunRecord.h"

#include <QAbstractTableModel>
#include <QList>

// The runs of the history as a table: start, job file, result, files, problems, host and how
// the run was started. Qt::UserRole gives each cell's value for sorting (times and numbers as
// such); runs that failed or had problems are highlighted.
class RunHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        ColStarted,
        ColJob,
        ColResult,
        ColFiles,
        ColProblems,
        ColHost,
        ColKind,
        ColumnCount
    };

    explicit RunHistoryModel(QObject *parent = nullptr);

    void setRecords(QList<RunRecord> records);
    const RunRecord &record(int row) const { return m_records.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<RunRecord> m_records;
};
