#include "gui/app/Startup.h"

#include "core/app/FileAssociation.h"
#include "core/app/ProgramTitle.h"
#include "core/app/StartupOptions.h"
#include "core/app/UnattendedRun.h"
#include "core/engine/CancelSignal.h"
#include "core/model/TLastBackupRegister.h"
#include "gui/app/DisplayCheck.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/PackwartApplication.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/StartupController.h"
#include "gui/app/TFrmMain.h"
#include "gui/app/TRunDriver.h"
#include "gui/engine/GuiRunObserver.h"
#include "gui/engine/TFrmProgress.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <optional>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

} // namespace

int RunPackwart(int argc, char **argv)
{
    const StartupOptions options = StartupOptions::parse(argumentsOf(argc, argv));
    if (options.showHelp) {
        QTextStream(stdout) << StartupHelpText();
        return 0;
    }
    if (options.showVersion) {
        QTextStream(stdout) << ProgramTitle() << '\n';
        return 0;
    }
    for (const QString &unknown : options.unknownSwitches)
        QTextStream(stderr) << "Unbekannte Option wird übergangen: " << unknown << '\n';
    if (options.archiveCommand.kind != ArchiveCommand::Kind::None) {
        // A restore is often needed where no desktop runs: it needs nothing of the window system.
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return options.archiveCommand.run(out, err);
    }

    if (options.unattended && options.runValue.isEmpty() && options.jobFileArgument.isEmpty()) {
        // Without a file there is nothing to run, and a window nobody waits for would keep an
        // unattended start from ever ending.
        QTextStream(stderr) << MissingRunFileText() << "\n\n" << StartupHelpText();
        return StartupController::ExitJobFileUnusable;
    }

    QCoreApplication::setApplicationName(QStringLiteral("packwart"));
    const DisplayState display = CurrentDisplayState();
    if (options.unattended && display != DisplayState::Screen) {
        // Nobody can see a window: the run needs nothing of the window system.
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return RunUnattendedWithoutDisplay(options, out, err);
    }
    if (display == DisplayState::Unreachable) {
        QTextStream(stderr) << "Fehler!: Es ist keine Anzeige erreichbar (DISPLAY=\""
                            << qEnvironmentVariable("DISPLAY")
                            << "\"), das Programm kann kein Fenster öffnen. Eine Sicherung ohne "
                               "Fenster startet \"--run DATEI\".\n";
        return StartupController::ExitJobFileUnusable;
    }

    PackwartApplication app(argc, argv);
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("packwart")));
    // Job files open in the program from the file manager, and "Ausführen" runs them.
    if (!FileAssociationSwitchedOff())
        (void)RegisterFileType(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
            QCoreApplication::applicationFilePath());
    // The program speaks German, so do the standard dialogs of Qt (file dialogs, context menus).
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    // An unattended run always runs its job itself and never hands it to an open window; two
    // runs of the same archive are kept apart by the archive's lock.
    std::optional<SingleInstance> guard;
    if (!options.unattended) {
        guard.emplace(ProgramTitle());
        if (guard->anotherInstanceRaised())
            return 0;
    }

    // An unreadable register starts empty; the next save after a run replaces it.
    (void)LastBackupRegister().LoadRegister();

    TFrmMain window;
    window.setWindowTitle(ProgramTitle());
    ErrorReport::setDialog(&window.Messages().MsgException);
    if (guard)
        QObject::connect(&*guard, &SingleInstance::raiseRequested, &window,
                         &TFrmMain::BringToFront);

    // The run windows are top-level windows of their own: the run disables the main window, and
    // "Abbrechen" must keep working.
    TFrmProgress progress;
    TFrmStatus status(ProgressLine());
    GuiRunObserver observer(progress, status, ProgressLine());
    TRunDriver driver(window, observer, window.protocolPage());
    window.setRunDriver([&driver](TArchiveJob *onlyThis) { driver.runFromWindow(onlyThis); });
    QObject::connect(&progress, &TFrmProgress::closeProgramRequested, &window, &QWidget::close);

    QTimer signalPoll;
    if (options.unattended) {
        // SIGINT and SIGTERM cancel an unattended run as "Abbrechen" does.
        installCancelSignals();
        QObject::connect(&signalPoll, &QTimer::timeout, &progress, [&progress] {
            if (cancelSignalReceived() && !progress.CancelRequested())
                progress.BtnCancelClick();
        });
        signalPoll.start(200);
    }

    if (!options.hidden)
        window.show();

    StartupController controller(window, driver, options);
    QTimer::singleShot(0, &controller, &StartupController::firstIdle);
    const int exitCode = app.exec();
    return exitCode != 0 ? exitCode : controller.exitCodeWhenClosed();
}
