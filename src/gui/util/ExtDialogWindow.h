#pragma once

#include "gui/util/TExtDialog.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QDialogButtonBox;
class QPushButton;

// How the message is drawn; the words of the message come with TExtDialog::Message.
struct ExtDialogLook
{
    QString richText; // the message text as rich text, "&" marks already rendered
    TAlignment alignment = TAlignment::taLeftJustify;
    TBevelSize bevel = TBevelSize::bsNone;
    TBevelShape bevelShape = TBevelShape::bsBox;
    TBevelStyle bevelStyle = TBevelStyle::bsLowered;
    QFont font;
    QFont buttonFont;
};

// The window of one message: icon, wrapped text, optional check box, one row of buttons.
// Built anew for every message and freed after it closes.
class ExtDialogWindow : public QDialog
{
    Q_OBJECT

public:
    ExtDialogWindow(const TExtDialog::Message &message, const ExtDialogLook &look, QWidget *parent);

    bool checkBoxChecked() const;

    // Escape and closing the window answer with the escape result; without one the dialog
    // waits for a button.
    void reject() override;

private:
    QWidget *buildTextBlock(const TExtDialog::Message &message, const ExtDialogLook &look);
    QWidget *buildContent(const TExtDialog::Message &message, const ExtDialogLook &look);
    QDialogButtonBox *buildButtonRow(const TExtDialog::Message &message, const ExtDialogLook &look);
    int maxTextWidth() const;

    int m_escapeResult = 0;
    QCheckBox *m_checkBox = nullptr;
    QPushButton *m_defaultButton = nullptr;
};
