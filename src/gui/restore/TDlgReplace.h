#pragma once

#include "core/zip/UnzipCallbacks.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;

// Asks whether an existing file is to be replaced by the entry being extracted. Created once
// and reused.
class TDlgReplace : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgReplace(QWidget *parent = nullptr);

    // targetPath: the existing file; newSize and newTime: those of the entry.
    ReplaceAnswer Execute(const QString &targetPath, quint64 newSize, const QDateTime &newTime);

    // "geändert am " with the long date and short time of the user's locale.
    static QString changedText(const QDateTime &time);

private:
    void answer(ReplaceAnswer result);

    ReplaceAnswer m_answer = ReplaceAnswer::SkipAll;

    // Found by these names as object names, too (tests).
    QLabel *LbFrage = nullptr;
    QLabel *ImgAlt = nullptr;
    QLabel *TxtAltGroesse = nullptr;
    QLabel *TxtAltDatum = nullptr;
    QLabel *ImgNeu = nullptr;
    QLabel *TxtNeuGroesse = nullptr;
    QLabel *TxtNeuDatum = nullptr;
    QPushButton *BtnJa = nullptr;
    QPushButton *BtnAlle = nullptr;
    QPushButton *BtnNein = nullptr;
    QPushButton *BtnAbbrechen = nullptr;
};
