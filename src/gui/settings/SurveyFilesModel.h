#pragma once

#include "core/settings/FileTypeSurvey.h"

#include <QAbstractTableModel>

// The files of the chosen type: name (with its subfolder), size in KB, last write time.
class SurveyFilesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFiles(std::vector<SurveyFile> files);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<SurveyFile> m_files;
};
