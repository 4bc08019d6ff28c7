#pragma once

#include <QStringList>
#include <QTreeWidget>

// A tree that accepts files and folders dropped from the file manager (text/uri-list with
// local files) while CanAcceptFiles is set.
class TFileTreeView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TFileTreeView(QWidget *parent = nullptr);

    bool CanAcceptFiles() const { return m_canAcceptFiles; }
    void setCanAcceptFiles(bool accept);

    // The local paths a drop carries, in the order delivered; empty when it carries none.
    static QStringList localPaths(const QMimeData *data);

signals:
    // OnAcceptFiles: the full paths of a drop.
    void filesAccepted(const QStringList &paths);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_canAcceptFiles = true;
};
