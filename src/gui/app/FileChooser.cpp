/*
 * Gets file paths from an installed handler or, without one, from a modal QFileDialog set up from
 * the request, and returns an empty list when the dialog is cancelled.
 */
#include "gui/app/FileChooser.h"

#include <QFileDialog>

namespace {
FileChooser::Handler g_handler;
}

void FileChooser::setHandler(Handler handler)
{
    g_handler = std::move(handler);
}

QStringList FileChooser::choose(QWidget *parent, const Request &request)
{
    // The handler sees the request but not the parent; setting an empty handler brings the window
    // back.
    if (g_handler)
        return g_handler(request);

    QFileDialog dialog(parent, request.title, request.startFolder);
    dialog.setNameFilters(request.filters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    switch (request.mode) {
    case Mode::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Mode::OpenFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Mode::SaveFile:
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt's option is worded the other way round, so the flag is inverted: confirmOverwrite
        // true leaves Qt's own question on.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
        break;
    }
    if (!request.acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.rejectLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Reject, request.rejectLabel);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
