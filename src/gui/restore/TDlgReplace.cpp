/*
 * Shows the existing file and the entry that would overwrite it side by side with size and time,
 * and returns what the user decides. Execute fills the labels anew on each call, presets the
 * answer for a closed window and runs the dialog. The buttons go through answer, which records the
 * decision in m_answer; the dialog's own result code is not evaluated.
 */
#include "gui/restore/TDlgReplace.h"

#include "core/util/PathUtils.h"
#include "core/util/TextUtils.h"
#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/FileTypeCache.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TypeIconSize = 32;

QString extensionOf(const QString &path)
{
    // Only the file name is searched, so a dot in a folder name does not count. The result
    // includes the dot: "/a.b/x.tar.gz" gives ".gz", "/a.b/README" gives an empty string and
    // ".profile" is returned whole.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QLabel *plainLabel()
{
    auto *label = new QLabel;
    // File names are shown literally, even if they contain something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TDlgReplace::TDlgReplace(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Ersetzen?"));

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto *top = new QHBoxLayout;
    auto *replaceIcon = new QLabel;
    FileTypeCache &types = FileTypeCache::shared();
    replaceIcon->setPixmap(types.LargeIcons().value(types.ReplaceIcon()).pixmap(TypeIconSize));
    top->addWidget(replaceIcon, 0, Qt::AlignTop);
    LbFrage = plainLabel();
    LbFrage->setObjectName(QStringLiteral("LbFrage"));
    top->addWidget(LbFrage, 1);
    root->addLayout(top);

    auto *grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, TypeIconSize);
    // Lays out one file in three grid rows starting at row: the question across both columns, then
    // the icon spanning two rows with size and time beside it. The labels are handed back through
    // the pointer references, which are the members.
    const auto addFile = [&](int row, const QString &question, QLabel *&imageLabel,
                             QLabel *&sizeLabel, QLabel *&timeLabel, const char *imageName,
                             const char *sizeName, const char *timeName) {
        grid->addWidget(new QLabel(question), row, 0, 1, 2);
        imageLabel = new QLabel;
        imageLabel->setObjectName(QString::fromLatin1(imageName));
        imageLabel->setFixedSize(TypeIconSize, TypeIconSize);
        grid->addWidget(imageLabel, row + 1, 0, 2, 1, Qt::AlignTop);
        sizeLabel = plainLabel();
        sizeLabel->setObjectName(QString::fromLatin1(sizeName));
        grid->addWidget(sizeLabel, row + 1, 1);
        timeLabel = plainLabel();
        timeLabel->setObjectName(QString::fromLatin1(timeName));
        grid->addWidget(timeLabel, row + 2, 1);
    };
    addFile(0, QStringLiteral("Soll die vorhandene Datei"), ImgAlt, TxtAltGroesse, TxtAltDatum,
            "ImgAlt", "TxtAltGroesse", "TxtAltDatum");
    // The first file occupies rows 0 to 2 and the second starts at 4; row 3 stays empty as the gap
    // between them.
    grid->setRowMinimumHeight(3, 8);
    addFile(4, QStringLiteral("durch diese extrahierte Datei ersetzt werden?"), ImgNeu,
            TxtNeuGroesse, TxtNeuDatum, "ImgNeu", "TxtNeuGroesse", "TxtNeuDatum");
    root->addLayout(grid);

    auto *buttons = new QDialogButtonBox;
    const auto addButton = [&](const QString &caption, const char *name, ReplaceAnswer result) {
        QPushButton *button = buttons->addButton(caption, QDialogButtonBox::ActionRole);
        button->setObjectName(QString::fromLatin1(name));
        // Each button carries its own answer in the lambda, so a further button needs just another
        // addButton call.
        connect(button, &QPushButton::clicked, this, [this, result] { answer(result); });
        return button;
    };
    BtnJa = addButton(QStringLiteral("&Ja"), "BtnJa", ReplaceAnswer::Replace);
    BtnAlle = addButton(QStringLiteral("&Alle ersetzen"), "BtnAlle", ReplaceAnswer::ReplaceAll);
    BtnNein = addButton(QStringLiteral("&Nein"), "BtnNein", ReplaceAnswer::Skip);
    BtnAbbrechen = addButton(QStringLiteral("Abbrechen"), "BtnAbbrechen", ReplaceAnswer::SkipAll);
    BtnJa->setDefault(true);
    root->addWidget(buttons);
}

QString TDlgReplace::changedText(const QDateTime &time)
{
    const QLocale locale;
    // Date and time are taken as the QDateTime holds them, without conversion to another time
    // zone.
    return QStringLiteral("geändert am ") + locale.toString(time.date(), QLocale::LongFormat) +
           QStringLiteral(", ") + locale.toString(time.time(), QLocale::ShortFormat);
}

ReplaceAnswer TDlgReplace::Execute(const QString &targetPath, quint64 newSize,
                                   const QDateTime &newTime)
{
    const SplitPathResult parts = SplitPath(targetPath);
    // For "/a.txt" nothing remains of the folder after stripping, so the root is put back for the
    // message. A path without a leading delimiter keeps its empty folder.
    QString folder = ExcludeTrailingChar(parts.folder, PathDelimiter);
    if (folder.isEmpty() && targetPath.startsWith(PathDelimiter))
        folder = PathDelimiter;
    // Both values go into a single arg call. Chained calls would also replace a "%2" that happens
    // to be part of the folder name.
    LbFrage->setText(QStringLiteral("Der Ordner \"%1\" enthält\nbereits eine Datei mit dem "
                                    "Namen \"%2\".")
                         .arg(folder, parts.name));
    FileTypeCache &types = FileTypeCache::shared();
    // One icon serves both files: it depends only on the extension, and the entry is to take over
    // the very same path.
    const QPixmap icon = types.LargeIcons()
                             .value(types.GetFileTypeIcon(extensionOf(targetPath)))
                             .pixmap(TypeIconSize);
    ImgAlt->setPixmap(icon);
    ImgNeu->setPixmap(icon);
    // The old file's values are read from disk at this moment, whereas those of the new one come
    // from the caller.
    const QFileInfo existing(targetPath);
    TxtAltGroesse->setText(SizeText(existing.size()));
    TxtAltDatum->setText(changedText(existing.lastModified()));
    TxtNeuGroesse->setText(SizeText(qint64(newSize)));
    TxtNeuDatum->setText(changedText(newTime));

    // Has to be set on every call, since m_answer still holds the previous decision. Without it,
    // closing the window after an earlier "Alle ersetzen" would return ReplaceAll.
    m_answer = ReplaceAnswer::SkipAll; // closing the window
    adjustSize();
    winId();
    if (const auto position = dialogPosition(TDlgPos::poAppCenter, frameGeometry().size(), this))
        move(*position);
    // The reused dialog would otherwise open with the focus on the button clicked last.
    BtnJa->setFocus();
    (void)execDialog(*this);
    return m_answer;
}

void TDlgReplace::answer(ReplaceAnswer result)
{
    m_answer = result;
    // Skip still counts as accepted, because it is a decision about this one file; SkipAll alone
    // rejects.
    done(result == ReplaceAnswer::SkipAll ? QDialog::Rejected : QDialog::Accepted);
}
