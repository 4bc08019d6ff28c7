#pragma once

#include <QFrame>

class ElidedLabel;
class TExtProgressBar;
class TProgressLine;

// The small status box of long operations: a message and a bar, without a caption bar, on top of
// every window, centred on the screen. While it shows, its bar is the bar of the progress line.
class TFrmStatus : public QFrame
{
    Q_OBJECT

public:
    explicit TFrmStatus(TProgressLine &progressLine, QWidget *parent = nullptr);

    // Every caller passes movingBar off; the moving display stays available all the same.
    void showStatus(const QString &text, bool movingBar = false);
    void setText(const QString &text);
    // The platform offers no animation here, so hiding is immediate with or without it.
    void hideStatus(bool withoutAnimation = false);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void resetBar();

    TProgressLine &m_progressLine;
    // Found by these names as object names, too (tests).
    ElidedLabel *TxtMsg = nullptr;
    TExtProgressBar *MyProgressBar = nullptr;
};
