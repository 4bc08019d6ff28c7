#include "gui/app/Startup.h"

#include "core/app/ExitCode.h"
#include "core/app/FileAssociation.h"
#include "core/app/HistoryCommand.h"
#include "core/app/LocalTimeZone.h"
#include "core/app/ProgramTitle.h"
#include "core/app/RunAftermath.h"
#include "core/app/StartupOptions.h"
#include "core/app/UnattendedRun.h"
#include "core/engine/CancelSignal.h"
#include "core/model/LastBackupRegister.h"
#include "gui/app/DisplayCheck.h"
#include "gui/app/ErrorReport.h"
#include "gui/app/PackwartApplication.h"
#include "gui/app/RunDriver.h"
#include "gui/app/SingleInstance.h"
#include "gui/app/StartupController.h"
#include "gui/app/TFrmMain.h"
#include "gui/engine/GuiRunObserver.h"
#include "gui/engine/TFrmProgress.h"
#include "gui/engine/TFrmStatus.h"
#include "gui/engine/TProgressLine.h"
#include "gui/help/HelpWindow.h"

#include <QFileInfo>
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

int runPackwart(int argc, char **argv)
{
    pinLocalTimeZone();
    const StartupOptions options = StartupOptions::parse(argumentsOf(argc, argv));
    if (options.showHelp) {
        QTextStream(stdout) << startupHelpText();
        return 0;
    }
    if (options.showVersion) {
        QTextStream(stdout) << programTitle() << '\n';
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
    if (options.showHistory) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runHistoryCommand(options.historyJob, out, err);
    }
    if (!options.notificationId.isEmpty()) {
        // Started by a run that showed a notice: the run itself has ended already.
        QCoreApplication app(argc, argv);
        return RunAftermath::waitForNotificationAction(options.notificationId.toUInt(),
                                                       options.notificationRecord,
                                                       QCoreApplication::applicationFilePath());
    }

    if (options.unattended && options.runValue.isEmpty() && options.jobFileArgument.isEmpty()) {
        // Without a file there is nothing to run, and a window nobody waits for would keep an
        // unattended start from ever ending.
        QTextStream(stderr) << missingRunFileText() << "\n\n" << startupHelpText();
        return int(ExitCode::Unusable);
    }

    QCoreApplication::setApplicationName(QStringLiteral("packwart"));
    const DisplayState display = currentDisplayState();
    if (options.unattended && display != DisplayState::Screen) {
        // Nobody can see a window: the run needs nothing of the window system.
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runUnattendedWithoutDisplay(options, out, err);
    }
    if (display == DisplayState::Unreachable) {
        QTextStream(stderr) << "Fehler!: Es ist keine Anzeige erreichbar (DISPLAY=\""
                            << qEnvironmentVariable("DISPLAY")
                            << "\"), das Programm kann kein Fenster öffnen. Eine Sicherung ohne "
                               "Fenster startet \"--run DATEI\".\n";
        return int(ExitCode::Unusable);
    }

    PackwartApplication app(argc, argv);
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("packwart")));
    HelpWindow::installHelpKey(app);
    // Job files open in the program from the file manager, and "Ausführen" runs them.
    if (!fileAssociationSwitchedOff())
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
        guard.emplace(programTitle());
        // The running window opens the file; the path must not depend on this start's folder.
        const JobFileStart start = resolveJobFileStart(options);
        const QString handed = start.kind == JobFileStart::Kind::Open
                                   ? QFileInfo(start.file).absoluteFilePath()
                                   : QString();
        if (guard->anotherInstanceRaised(handed))
            return 0;
    }

    // An unreadable register starts empty; the next save after a run replaces it.
    (void)lastBackupRegister().LoadRegister();

    TFrmMain window;
    window.setWindowTitle(programTitle());
    ErrorReport::setDialog(&window.messages().MsgException);
    if (guard) {
        QObject::connect(&*guard, &SingleInstance::raiseRequested, &window,
                         &TFrmMain::bringToFront);
        QObject::connect(&*guard, &SingleInstance::openRequested, &window,
                         &TFrmMain::openHandedFile);
    }

    // The run windows are top-level windows of their own: the run disables the main window, and
    // "Abbrechen" must keep working.
    TFrmProgress progress;
    TFrmStatus status(progressLine());
    GuiRunObserver observer(progress, status, progressLine());
    RunDriver driver(window, observer, window.protocolPage());
    window.setRunDriver([&driver](TArchiveJob *onlyThis) { driver.runFromWindow(onlyThis); });
    QObject::connect(&progress, &TFrmProgress::closeProgramRequested, &window, &QWidget::close);

    QTimer signalPoll;
    if (options.unattended) {
        // SIGINT and SIGTERM end an unattended run at any moment: a running backup is cancelled
        // as "Abbrechen" does (its end then ends the program), anything else ends at once.
        installCancelSignals();
        QObject::connect(&signalPoll, &QTimer::timeout, &progress, [&progress] {
            if (!cancelSignalReceived())
                return;
            if (progress.isVisible()) {
                if (!progress.cancelRequested())
                    progress.BtnCancelClick();
            } else {
                QCoreApplication::exit(int(exitCodeOf(JobRun::Outcome::Cancelled)));
            }
        });
        signalPoll.start(200);
    }

    if (!options.hidden)
        window.show();

    StartupController controller(window, driver, options);
    QTimer::singleShot(0, &controller, &StartupController::firstIdle);
    const int exitCode = app.exec();
    // A signal that ended the program wins over what the start-up wanted to end with meanwhile.
    if (options.unattended && cancelSignalReceived())
        return int(exitCodeOf(JobRun::Outcome::Cancelled));
    return exitCode != 0 ? exitCode : controller.exitCodeWhenClosed();
}
