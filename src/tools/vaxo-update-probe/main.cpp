// vaxo-update-probe: drives the updater as the application controller does and prints each
// answer as one line on standard output; the client's log goes to standard error
// ("<ms> <message>").
//
//   vaxo-update-probe [--timeout-ms MS] COMMAND [ARG] [then COMMAND [ARG]]...
//
// --timeout-ms: the updater's wait for the repository's answers (the program's own otherwise).
//
//   check        a check on the channel of the beta setting: fireVersion("<version>")
//   beta on|off  changes the beta setting; switched on, a check follows at once, as in the
//                controller: fireVersion("<version>"); switched off: beta(false)
//   accept       the accepted update at quit: the maintenance tool starts on the channel of
//                the beta setting: startUpdate()
//
// The settings are the client's own (the beta switch is "enableBetaUpdates").
#include "app/updater.h"
#include "vaxo/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QElapsedTimer g_clock;

void logToStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QByteArray line = QByteArray::number(g_clock.elapsed()) + ' ' + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

int main(int argc, char* argv[])
{
    g_clock.start();
    qInstallMessageHandler(logToStandardError);
    QCoreApplication application(argc, argv);

    QStringList words = application.arguments().mid(1);
    int timeoutMs = 0;
    if (words.size() >= 2 && words.first() == QLatin1String("--timeout-ms")) {
        timeoutMs = words.at(1).toInt();
        words = words.mid(2);
    }
    QList<QStringList> commands{ {} };
    for (const QString& word : qAsConst(words)) {
        if (word == QLatin1String("then"))
            commands.append(QStringList());
        else
            commands.last().append(word);
    }
    if (commands.first().isEmpty()) {
        std::fprintf(stderr, "usage: vaxo-update-probe COMMAND [ARG] [then COMMAND [ARG]]...\n");
        return 2;
    }

    Vaxon::Vaxo::Settings settings([] { return false; });
    Vaxon::Updater updater;
    if (timeoutMs > 0)
        updater.setTimeout(timeoutMs);

    std::function<void()> next;
    int index = 0;
    // Queued, as the controller takes the answer.
    QObject::connect(
            &updater, &Vaxon::Updater::fireVersion, &application,
            [&next](const QString& version) {
                print(QStringLiteral("fireVersion(%1)").arg(quoted(version)));
                next();
            },
            Qt::QueuedConnection);
    // As the controller: switching the beta channel on asks for a check on the next turn.
    QObject::connect(&settings, &Vaxon::Vaxo::Settings::enableBetaUpdatesChanged, &application,
                     [&updater, &settings](bool enabled) {
                         if (enabled)
                             QTimer::singleShot(0, &updater, [&updater, &settings] {
                                 updater.checkForUpdates(settings.enableBetaUpdates());
                             });
                     });

    int exitCode = 0;
    next = [&]() {
        if (index >= commands.size()) {
            QCoreApplication::exit(exitCode);
            return;
        }
        const QStringList command = commands.at(index++);
        const QString name = command.value(0);
        if (name == QLatin1String("check") && command.size() == 1) {
            updater.checkForUpdates(settings.enableBetaUpdates());
        } else if (name == QLatin1String("beta") && command.size() == 2) {
            const bool on = command.at(1) == QLatin1String("on");
            const bool changes = settings.enableBetaUpdates() != on;
            settings.setEnableBetaUpdates(on);
            if (!on || !changes) {
                print(QStringLiteral("beta(%1)").arg(on ? QStringLiteral("true") : QStringLiteral("false")));
                QTimer::singleShot(0, &application, next);
            }
        } else if (name == QLatin1String("accept") && command.size() == 1) {
            updater.startUpdate(settings.enableBetaUpdates());
            print(QStringLiteral("startUpdate()"));
            QTimer::singleShot(0, &application, next);
        } else {
            std::fprintf(stderr, "unknown command: %s\n", command.join(QLatin1Char(' ')).toLocal8Bit().constData());
            QCoreApplication::exit(2);
        }
    };
    QTimer::singleShot(0, &application, next);
    return application.exec();
}
