#pragma once

#include "core/settings/FileTypeSurvey.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <functional>

// How a type is shown: its description and small icon.
struct FileTypeLook
{
    QString description;
    QIcon icon;
};
// Extension with its dot -> look of the type.
using FileTypeLookup = std::function<FileTypeLook(const QString &extension)>;

// The type list of the survey: pattern with a check box, description, file count.
class FileTypeListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    FileTypeListModel(FileTypeSurvey &survey, QObject *parent = nullptr);

    void setTypeLookup(FileTypeLookup lookup) { m_lookup = std::move(lookup); }
    // Shows the survey's rows anew, after a load or a change of many checks at once.
    void reload();
    // Shows the check boxes anew after the survey changed many checks at once.
    void refreshChecks();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const FileTypeLook &look(int row) const { return m_looks.at(size_t(row)); }

signals:
    // The user checked or unchecked a row.
    void checksChanged();

private:
    FileTypeSurvey &m_survey;
    FileTypeLookup m_lookup;
    std::vector<FileTypeLook> m_looks; // per row, looked up once per load
};
