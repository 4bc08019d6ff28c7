#pragma once

#include <QLabel>

// A one-line label that never widens its window: a text longer than the label's width is shown
// shortened in the middle, so the start and the end of a long path stay readable. The whole text
// is the tool tip then.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showElided();

    QString m_fullText;
};
