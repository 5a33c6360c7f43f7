// Vaxo: the desktop program of the VPN client.
#include "app/application.h"
#include "app/logs/logs.h"
#include "app/renderingbackend.h"
#include "app/runguard.h"
#include "app/scalefactor.h"
#include "utils/crashreporter.h"
#include "utils/networkanalyzer.h"
#include "utils/temporaryfile.h"
#include "vaxo/deployment.h"
#include "vaxoqml.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDebug>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>

#include <memory>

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

} // namespace

int main(int argc, char* argv[])
{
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

    auto parser = std::make_unique<QCommandLineParser>();
    parser->setApplicationDescription(QStringLiteral("VAXO desktop client"));
    parser->addHelpOption();
    parser->addVersionOption();
    auto cleanOption = std::make_unique<QCommandLineOption>(
            QStringList { QStringLiteral("c"), QStringLiteral("clean") },
            QCoreApplication::translate("main", "Clean ShutWall and DnsKeeper."));
    parser->addOption(*cleanOption);
    parser->process(*application);

    if (parser->isSet(*cleanOption)) {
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
    cleanOption.reset();
    parser.reset();
    translator.reset();
    application.reset();
    guard.reset();
    return exitCode;
}
