#include "gui/util/TDlgSelectDirectory.h"

#include "core/util/PathUtils.h"
#include "core/util/TextUtils.h"
#include "gui/util/DialogPlacement.h"
#include "gui/util/DialogShowHook.h"
#include "gui/util/InputTextDialog.h"
#include "gui/util/TDirTreeView.h"
#include "gui/util/TExtDialog.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The tree's size when the prompt takes one line; the window grows where its texts need more.
constexpr int TreeWidth = 404;
constexpr int TreeHeight = 313;
constexpr int SmallestTreeHeight = 120;

const QString NewFolderTitle = QStringLiteral("Neues Verzeichnis anlegen");

void showNewFolderProblem(const QStringList &lines, const QString &argument)
{
    TExtDialog message;
    message.useMessageLook();
    message.Title = NewFolderTitle;
    message.DialogType = TMsgDlgType::mtWarning;
    message.Info = lines;
    message.ExecuteFmt({argument});
}

// A name that makes a folder right inside the selected one: no separator, which would reach
// other folders, and not "." or "..", which are the folder itself and its parent. Blanks at
// the ends are dropped, as they are hardly ever meant and invisible in every list.
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(PathDelimiter) && !name.contains(QChar(0));
}

// The start folder without trailing separator, or its deepest parent that exists.
QString existingStartFolder(const QString &folder)
{
    QString path = ExcludeTrailingChar(folder, PathDelimiter);
    while (path.size() > 1 && !QFileInfo(path).isDir())
        path = ExcludeTrailingChar(SplitPath(path).folder, PathDelimiter);
    return path.isEmpty() && folder.startsWith(PathDelimiter) ? QString(PathDelimiter) : path;
}

} // namespace

TDlgSelectDirectory::TDlgSelectDirectory(const QString &prompt, bool newFolderAllowed,
                                         QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Verzeichnis auswählen ..."));

    auto *root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);

    LbInfo = new QLabel(textToLines(prompt).join(QLatin1Char('\n')));
    LbInfo->setObjectName(QStringLiteral("LbInfo"));
    LbInfo->setTextFormat(Qt::PlainText);
    LbInfo->setWordWrap(true);
    root->addWidget(LbInfo);

    // Typing a path, with completion of its folders, is quicker than clicking down a tree.
    auto *pathRow = new QHBoxLayout;
    auto *pathLabel = new QLabel(QStringLiteral("&Pfad:"));
    EdtPfad = new QLineEdit;
    EdtPfad->setObjectName(QStringLiteral("EdtPfad"));
    pathLabel->setBuddy(EdtPfad);
    auto *folders = new QFileSystemModel(this);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QString());
    auto *completer = new QCompleter(folders, this);
    EdtPfad->setCompleter(completer);
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(EdtPfad, 1);
    root->addLayout(pathRow);

    DirTreeView1 = new TDirTreeView;
    DirTreeView1->setObjectName(QStringLiteral("DirTreeView1"));
    // A longer prompt pushes the tree down and shortens it, so the window keeps its size.
    const int extraPromptHeight =
        LbInfo->heightForWidth(TreeWidth) - LbInfo->fontMetrics().lineSpacing();
    DirTreeView1->setMinimumSize(TreeWidth,
                                 std::max(SmallestTreeHeight, TreeHeight - extraPromptHeight));
    root->addWidget(DirTreeView1);

    auto *buttons = new QDialogButtonBox;
    BtnOk = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnCancel = buttons->addButton(QStringLiteral("&Abbrechen"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // The button that works on the selected folder stands apart on the left, away from the
    // buttons that close the window.
    BtnCreate = new QPushButton(QStringLiteral("&Neues Verzeichnis anlegen ..."));
    BtnCreate->setObjectName(QStringLiteral("BtnCreate"));
    // Return in the tree chooses the folder, whichever button was clicked last.
    for (QPushButton *button : {BtnCreate, BtnOk, BtnCancel})
        button->setAutoDefault(false);
    BtnOk->setDefault(true);
    BtnCreate->setVisible(newFolderAllowed);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(BtnCreate);
    buttonRow->addWidget(buttons, 1);
    root->addLayout(buttonRow);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnCreate, &QPushButton::clicked, this, &TDlgSelectDirectory::btnCreateClick);
    connect(DirTreeView1, &TDirTreeView::OnChange, this, &TDlgSelectDirectory::dirTreeView1Change);
    connect(EdtPfad, &QLineEdit::textEdited, this, &TDlgSelectDirectory::edtPfadEdited);
    dirTreeView1Change();
}

QString TDlgSelectDirectory::typedFolder() const
{
    QString path = EdtPfad->text().trimmed();
    if (path == QLatin1String("~") || path.startsWith(QStringLiteral("~/")))
        path.replace(0, 1, QDir::homePath());
    if (!path.startsWith(PathDelimiter) || !QFileInfo(path).isDir())
        return {};
    return IncludeTrailingChar(QDir::cleanPath(path), PathDelimiter);
}

void TDlgSelectDirectory::edtPfadEdited(const QString &text)
{
    // A folder being typed that does not exist (yet) leaves the tree on its deepest existing
    // part, which is where the completion goes on; a relative path leaves it where it is.
    QString folder = typedFolder();
    if (folder.isEmpty() && text.trimmed().startsWith(PathDelimiter))
        folder = IncludeTrailingChar(existingStartFolder(text.trimmed()), PathDelimiter);
    m_typing = true;
    // The tree follows without taking the keyboard: its type-ahead would swallow the keys
    // typed while it lists a large folder.
    if (!folder.isEmpty())
        DirTreeView1->setDirectory(folder, false);
    dirTreeView1Change();
    m_typing = false;
}

void TDlgSelectDirectory::setStartFolder(const QString &folder)
{
    const QString start = existingStartFolder(folder);
    DirTreeView1->setDirectory(start.isEmpty() ? start : IncludeTrailingChar(start, PathDelimiter));
    dirTreeView1Change();
    EdtPfad->setFocus();
}

QString TDlgSelectDirectory::selectedFolder() const
{
    const QString typed = typedFolder();
    return typed.isEmpty() ? DirTreeView1->Directory() : typed;
}

void TDlgSelectDirectory::btnCreateClick()
{
    const QString parent = DirTreeView1->Directory();
    if (parent.isEmpty())
        return;
    QString entered;
    const QString prompt = QStringLiteral("Es wird in \"") + parent + QStringLiteral("\"\n") +
                           QStringLiteral("ein neues Unterverzeichnis anglegt.\n") +
                           QStringLiteral("Geben Sie bitte den Verzeichnisname ein:");
    if (!InputTextDialog(NewFolderTitle, prompt, entered, 255, 220))
        return;
    const QString name = entered.trimmed();
    if (!isPlainFolderName(name)) {
        showNewFolderProblem({QStringLiteral("\"%s\" ist als Verzeichnisname nicht zulässig."),
                              QStringLiteral("Ein Verzeichnisname darf kein \"/\" enthalten und "
                                             "nicht \".\" oder \"..\" lauten.")},
                             name);
        DirTreeView1->setFocus();
        return;
    }

    const QString path = parent + name + PathDelimiter;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool created = QDir().mkpath(path);
    DirTreeView1->Refresh();
    // Where the folder could not be made, the tree stays on the deepest part that exists.
    DirTreeView1->setDirectory(path);
    DirTreeView1->setFocus();
    QGuiApplication::restoreOverrideCursor();
    if (!created)
        showNewFolderProblem({QStringLiteral("Das Verzeichnis \"%s\" konnte nicht angelegt "
                                             "werden.")},
                             ExcludeTrailingChar(path, PathDelimiter));
}

void TDlgSelectDirectory::dirTreeView1Change()
{
    if (!m_typing)
        EdtPfad->setText(DirTreeView1->Directory());
    // Without a folder there is nothing to create a folder in, nor to choose; a typed path
    // must name a folder that exists.
    const bool hasFolder = !DirTreeView1->Directory().isEmpty() && !typedFolder().isEmpty();
    BtnCreate->setEnabled(hasFolder);
    BtnOk->setEnabled(hasFolder);
}

bool SelectDirectory(const QString &prompt, QString &folder, bool newFolderAllowed)
{
    // Held by a guard: the parent window may go away while the dialog is open.
    QPointer<TDlgSelectDirectory> dialog =
        new TDlgSelectDirectory(prompt, newFolderAllowed, dialogParentWindow(nullptr));
    dialog->setStartFolder(folder);
    dialog->adjustSize();
    dialog->winId();
    if (const auto position =
            dialogPosition(TDlgPos::poAppCenter, dialog->frameGeometry().size(), nullptr))
        dialog->move(*position);
    const bool accepted = execDialog(*dialog) == QDialog::Accepted && dialog;
    if (accepted)
        folder = dialog->selectedFolder();
    delete dialog;
    return accepted;
}
