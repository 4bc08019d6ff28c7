#pragma once

#include "core/contents/TZipArchiv.h"

#include <QDialog>

class QCheckBox;
class QListWidget;

// "Markiere folgende Dateitypen ...": ticks the extensions of the archive whose entries are to
// be marked. Made once; its check box keeps its state from one use to the next.
class TDlgSelectExt : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgSelectExt(QWidget *parent = nullptr);

    // Shows the extensions ticked as their flags; on "OK" the flags take the lines' states and
    // the result is true, otherwise the flags stay.
    bool Execute(QList<Extension> &extensions);
    // "Bei allen anderen Dateitypen die Markierung entfernen."
    bool unmarkOthers() const;

private:
    QListWidget *CLBSuffixes = nullptr;
    QCheckBox *CBUnmarkOthers = nullptr;
};
