#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QToolButton;

// "Optionen": the temporary folder, network folders in the background folder list and the
// date-suffix defaults of new archive jobs. Confirming it saves all settings; the temporary
// folder is kept as chosen but never checked, since no run writes there any more.
class TDlgOptionen : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgOptionen(QWidget *parent = nullptr);
    ~TDlgOptionen() override;

    // Fills the controls from the settings; on OK copies them back and saves all settings.
    bool Execute();

    // (prompt, start folder) -> chosen folder with trailing separator, empty when cancelled.
    using FolderChooser = std::function<QString(const QString &prompt, const QString &start)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

private:
    void btnTempDirClick();

    FolderChooser m_chooseFolder;

    // Found by these names as object names, too (tests).
    QLineEdit *TxtTempDir = nullptr;
    QToolButton *BtnTempDir = nullptr;
    QCheckBox *CBRemoteDir = nullptr;
    QCheckBox *CBAutoName = nullptr;
    QCheckBox *CBAutoTrenner = nullptr;
    QComboBox *CobAutoTrenner = nullptr;
    QComboBox *CBAutoFormat = nullptr;
    QDialogButtonBox *Buttons = nullptr;
};
