// Vaxo: the desktop program of the VPN client.
#include "app/application.h"
#include "app/logs/logs.h"
#include "app/renderingbackend.h"
#include "app/runguard.h"
#include "app/scalefactor.h"
#include "platform/display_metrics.h"
#include "utils/crashreporter.h"
#include "utils/networkanalyzer.h"
#include "utils/temporaryfile.h"
#include "vaxo/deployment.h"
#include "vaxoqml.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <optional>

using Vaxon::Application;

namespace {

std::unique_ptr<QTranslator> installTranslation()
{
    auto translator = std::make_unique<QTranslator>();
    const QLocale locale = QLocale::system();
    const bool loaded = locale.country() == QLocale::Norway
                            ? translator->load(QStringLiteral("project_no.qm"), QStringLiteral(":/translations"))
                            : translator->load(locale, QStringLiteral("project"), QStringLiteral("_"),
                                               QStringLiteral(":/translations"));
    if (loaded)
        QCoreApplication::installTranslator(translator.get());
    return translator;
}

// The program's command line: its description, help, version and clean mode.
class CommandLine {
public:
    CommandLine()
        : m_help(m_parser.addHelpOption())
        , m_version(m_parser.addVersionOption())
        , m_clean(QStringList { QStringLiteral("c"), QStringLiteral("clean") },
                  QCoreApplication::translate("main", "Clean ShutWall and DnsKeeper."))
    {
        m_parser.setApplicationDescription(QStringLiteral("VAXO desktop client"));
        m_parser.addOption(m_clean);
    }

    // Prints help or version and ends the process when asked to, as the toolkit's parser does.
    void process(const QCoreApplication& application) { m_parser.process(application); }
    bool cleanSet() const { return m_parser.isSet(m_clean); }

    // Whether a well-formed command line asks only for help or the version.
    bool asksHelpOrVersion(const QStringList& arguments)
    {
        return m_parser.parse(arguments)
               && (m_parser.isSet(m_help) || m_parser.isSet(QStringLiteral("help-all")) || m_parser.isSet(m_version));
    }

private:
    QCommandLineParser m_parser;
    const QCommandLineOption m_help;
    const QCommandLineOption m_version;
    const QCommandLineOption m_clean;
};

// Whether the toolkit is going to open the X display that DISPLAY names: its platform is X
// (xcb) unless the command line (-platform) or QT_QPA_PLATFORM names another, or a Wayland
// session may lead it to Wayland; a display given with -display is left to the toolkit.
bool needsDisplayFromEnvironment(int argc, char* argv[])
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        QByteArray argument(argv[i]);
        if (argument.startsWith("--"))
            argument.remove(0, 1);
        if (argument == "-display")
            return false;
        if (argument == "-platform" && i + 1 < argc)
            platform = argv[++i];
    }
    if (platform.isEmpty())
        return qgetenv("XDG_SESSION_TYPE") != "wayland";
    for (const QByteArray& entry : platform.split(';')) {
        if (entry.split(':').first() != "xcb")
            return false;
    }
    return true;
}

// Whether the program could not show its window.
bool displayMissing(int argc, char* argv[])
{
    return needsDisplayFromEnvironment(argc, argv) && !platform::primaryDisplayMetrics();
}

QString missingDisplayText()
{
    const QString name = qEnvironmentVariable("DISPLAY");
    if (name.isEmpty())
        return QCoreApplication::translate("main",
                                           "No display could be opened: DISPLAY is not set. VAXO needs a desktop session.");
    return QCoreApplication::translate("main", "No display could be opened at %1. VAXO needs a desktop session.")
            .arg(name);
}

// What is answered before anything starts, with a core application only: help and version
// need neither a display nor anything the program starts (so they also answer beside a running
// instance), and without a display the desktop application would end the process with an
// abort, which reads as a crash and leaves a crash report. Returns the exit code when the
// program is to end here.
std::optional<int> answerBeforeStart(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool helpOrVersion = CommandLine().asksHelpOrVersion(arguments);
    if (!helpOrVersion && !displayMissing(argc, argv))
        return std::nullopt;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("VAXO"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VAXO_APP_VERSION));
    Vaxon::initQmlResources();
    const std::unique_ptr<QTranslator> translator = installTranslation();
    if (helpOrVersion) {
        // Prints and ends the process.
        CommandLine().process(application);
        return 0;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(missingDisplayText()));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> exitCode = answerBeforeStart(argc, argv))
        return *exitCode;

    // Before any name is set, the data location is the user's data folder itself.
    const QString database = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                             + QStringLiteral("/VAXO/coredumps");
    const QString handler = QString::fromStdString(Vaxon::Utils::crashHandlerPath());
    qDebug().noquote() << ">>> : " + database;
    qDebug().noquote() << ">>> : " + handler;
    Vaxon::Utils::initCrashReporter(database.toStdString(), handler.toStdString(),
                                    Vaxon::Vaxo::Deployment::crashReportUploadAddress().toStdString());

    Vaxon::computeScaleFactor();
    // The toolkit's periodic polling of the network bearers costs CPU and is of no use here.
    qputenv("QT_BEARER_POLL_TIMEOUT", "-1");
    Vaxon::prepareRendering();

    auto guard = std::make_unique<Vaxon::RunGuard>();
    if (guard->isInstallerRunning()) {
        QApplication application(argc, argv);
        QMessageBox::warning(nullptr, QStringLiteral("VAXO"),
                             QCoreApplication::translate("main", "VAXO installation is running!\nComplete or close the "
                                                                 "VAXO installer before launching the application."),
                             QMessageBox::Ok);
        return 0;
    }
    if (guard->isAnotherInstanceRunning()) {
        guard->raiseOtherInstance();
        return 0;
    }

    Vaxon::TemporaryFile::removeAll();

    QCoreApplication::setApplicationName(QStringLiteral("VAXO"));
    auto application = std::make_unique<Application>(argc, argv);
    Vaxon::initQmlResources();

    if (!Vaxon::Logs::init()) {
        qCritical() << "Main: Initialization of debug subsystem failed";
        application.reset();
        return 1;
    }
    application->logSystemInfo();

    std::unique_ptr<QTranslator> translator = installTranslation();

    auto commandLine = std::make_unique<CommandLine>();
    commandLine->process(*application);

    if (commandLine->cleanSet()) {
        application->clean();
        return 0;
    }

    auto analyzer = std::make_unique<Vaxon::NetworkAnalyzer>(nullptr);
    Vaxon::NetworkAnalyzer::publish(analyzer.get());

    if (!application->startDaemonProxy())
        qCritical() << "Main: Cannot start application";

    auto loop = std::make_unique<QEventLoop>();
    QObject::connect(application.get(), &Application::released, loop.get(), &QEventLoop::quit);
    const int exitCode = application->exec();
    if (!application->isReleased()) {
        QTimer::singleShot(3000, loop.get(), &QEventLoop::quit);
        loop->exec();
    }
    qDebug() << "Main: The application came out of the main loop";

    loop.reset();
    Vaxon::NetworkAnalyzer::publish(nullptr);
    analyzer.reset();
    commandLine.reset();
    translator.reset();
    application.reset();
    guard.reset();
    return exitCode;
}
