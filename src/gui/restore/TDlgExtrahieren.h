#pragma once

#include "core/settings/HistoryList.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDirTreeView;

// The choices of an extraction: target folder, which entries, and how existing files and
// stored folders are treated. Reads and writes the extraction choices of the settings.
// Created once and reused; its controls keep their contents between uses.
class TDlgExtrahieren : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgExtrahieren(QWidget *parent = nullptr);

    // someMarked: at least one entry of the contents list is marked. True when the user
    // confirmed; the choices are then in the settings and the target folder exists. An empty
    // target folder throws PackwartError after "ZielDir" was emptied.
    bool Execute(bool someMarked);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void takeChoices();
    void dtvOrdnerChange();
    void btnNeuerOrdnerClick();
    void fillHistory();

    HistoryList m_history;

    // Found by these names as object names, too (tests).
    QComboBox *CBZiel = nullptr;
    TDirTreeView *DTVOrdner = nullptr;
    QPushButton *BtnNeuerOrdner = nullptr;
    QRadioButton *RBAlleDateien = nullptr;
    QRadioButton *RBAusgewDateien = nullptr;
    QRadioButton *RBNurDateien = nullptr;
    QLineEdit *EdtDateien = nullptr;
    QCheckBox *CBUeberschreiben = nullptr;
    QCheckBox *CBUeberspringen = nullptr;
    QCheckBox *CBPfadangaben = nullptr;
    QPushButton *BtnExtrahieren = nullptr;
    QPushButton *BtnAbbrechen = nullptr;
    QPushButton *BtnHilfe = nullptr;
};
