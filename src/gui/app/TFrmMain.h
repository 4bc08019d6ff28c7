#pragma once

#include <QMainWindow>

// The main window: editor of the one backup job.
class TFrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFrmMain(QWidget *parent = nullptr);
};
