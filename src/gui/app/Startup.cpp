#include "gui/app/Startup.h"

#include "core/app/ProgramTitle.h"
#include "core/app/StartupOptions.h"
#include "core/engine/CancelSignal.h"
#include "core/engine/ConsoleRunObserver.h"
#include "core/model/TLastBackupRegister.h"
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
#include "gui/util/TExtDialog.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

namespace {

QStringList argumentsOf(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

bool displayAvailable()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

// Without a display, a dialog would wait forever: every message goes to standard error and is
// answered with its default button.
int messageToStandardError(TExtDialog::Message &message)
{
    QTextStream err(stderr);
    err << message.title << ": "
        << QString(message.text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    return message.defaultResult();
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

    const bool headless = options.unattended && !displayAvailable();
    if (headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QCoreApplication::setApplicationName(QStringLiteral("packwart"));
    PackwartApplication app(argc, argv);
    if (headless)
        TExtDialog::setMessageHandler(messageToStandardError);
    // The program speaks German, so do the standard dialogs of Qt (file dialogs, context menus).
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);

    SingleInstance guard(ProgramTitle());
    if (guard.anotherInstanceRaised())
        return 0;

    // An unreadable register starts empty; the next save after a run replaces it.
    (void)LastBackupRegister().LoadRegister();

    TFrmMain window;
    window.setWindowTitle(ProgramTitle());
    ErrorReport::setDialog(&window.Messages().MsgException);
    QObject::connect(&guard, &SingleInstance::raiseRequested, &window, &TFrmMain::BringToFront);

    // The run windows are top-level windows of their own: the run disables the main window, and
    // "Abbrechen" must keep working.
    TFrmProgress progress;
    TFrmStatus status(ProgressLine());
    GuiRunObserver windowObserver(progress, status, ProgressLine());
    ConsoleRunObserver consoleObserver;
    RunObserver &observer = headless ? static_cast<RunObserver &>(consoleObserver) : windowObserver;
    TRunDriver driver(window, observer, window.protocolPage());
    window.setRunDriver([&driver](TArchiveJob *onlyThis) {
        (void)(onlyThis ? driver.AcZipEinzelnExecute() : driver.AcZipAlleExecute());
    });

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

    StartupController controller(window, driver, options, headless);
    QTimer::singleShot(0, &controller, &StartupController::firstIdle);
    const int exitCode = app.exec();
    return exitCode != 0 ? exitCode : controller.exitCodeWhenClosed();
}
