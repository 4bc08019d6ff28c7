#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The file open and save dialogs of the program. Like the message dialog, they can be answered
// by a handler instead of a window, for tests.
class FileChooser
{
public:
    enum class Mode
    {
        OpenFile,
        OpenFiles,
        SaveFile
    };

    struct Request
    {
        Mode mode = Mode::OpenFile;
        QString title;
        QString startFolder;
        QString defaultSuffix; // without dot
        QStringList filters;   // "Packwart-Dateien (*.pwk)" ...
        QString acceptLabel;   // empty: the dialog's own
        QString rejectLabel;
        bool confirmOverwrite = true;
    };

    // The chosen paths; empty when the user cancelled.
    static QStringList choose(QWidget *parent, const Request &request);

    using Handler = std::function<QStringList(const Request &)>;
    static void setHandler(Handler handler);
};
