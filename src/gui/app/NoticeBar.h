#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A bar across the top of the main window that tells of something that happened while the
// window was closed, with buttons to act on it and one to close the bar.
class NoticeBar : public QFrame
{
    Q_OBJECT

public:
    explicit NoticeBar(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    // A button before the closing one; clicking it also closes the bar.
    QPushButton *addButton(const QString &caption, const QString &objectName);

signals:
    void closed();

private:
    QLabel *m_text = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QPushButton *m_close = nullptr;
};
