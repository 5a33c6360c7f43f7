// watch-probe: runs the GUI's ICMP echo classes and prints what they report, one line each, on
// standard output ("<what> <values>"); their log goes to standard error.
//
//   watch-probe echo ADDRESS TIMEOUT_MS         one PingWin2 echo
//   watch-probe networktest [ADDRESS...]        one NetworkTest batch
//   watch-probe ping ADDRESS ECHO_TIMEOUT_MS N  N echoes through Ping, each started on the last result
//
// Every result line says whether it arrived inside the call that sent the echo ("inside" or
// "outside"): results must always come through the event loop.
#include "vaxo/networktest.h"
#include "vaxo/ping.h"
#include "vaxo/pingwin2.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <cstdio>

using Vaxon::Vaxo::NetworkTest;
using Vaxon::Vaxo::Ping;
using Vaxon::Vaxo::PingWin2;

namespace {

QElapsedTimer g_clock;
bool g_inside = false;

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString where()
{
    return g_inside ? QStringLiteral("inside") : QStringLiteral("outside");
}

void logToStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

} // namespace

int main(int argc, char** argv)
{
    g_clock.start();
    qInstallMessageHandler(logToStandardError);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);

    if (mode == QLatin1String("echo") && args.size() == 3) {
        auto* echo = new PingWin2(&app);
        QObject::connect(echo, &PingWin2::finished, &app, [](bool success, uint rtt) {
            print(QStringLiteral("finished %1 %2 %3").arg(success ? "true" : "false").arg(rtt).arg(where()));
            QCoreApplication::exit(0);
        });
        g_inside = true;
        echo->ping(args.at(1), args.at(2).toInt());
        g_inside = false;
        return app.exec();
    }

    if (mode == QLatin1String("networktest")) {
        NetworkTest test;
        QObject::connect(&test, &NetworkTest::countOfHops, [](const QString& ip, ushort rtt) {
            print(QStringLiteral("countOfHops %1 %2 %3").arg(ip).arg(rtt).arg(where()));
        });
        QObject::connect(&test, &NetworkTest::lastPingFinished, [](const QStringList& data) {
            print(QStringLiteral("lastPingFinished %1 %2").arg(data.join(QLatin1Char(','))).arg(where()));
            print(QStringLiteral("anyPingValid %1").arg(NetworkTest::anyPingValid(data) ? "true" : "false"));
            QCoreApplication::exit(0);
        });
        g_inside = true;
        test.getCountOfHops(args.mid(1));
        g_inside = false;
        // A batch without addresses reports nothing: the loop runs until the echo timeout has passed.
        QTimer::singleShot(NetworkTest::kEchoTimeoutMs * 2, &app, [] {
            print(QStringLiteral("quiet"));
            QCoreApplication::exit(0);
        });
        return app.exec();
    }

    if (mode == QLatin1String("ping") && args.size() == 4) {
        Ping ping;
        Ping::Timing timing;
        timing.echoTimeoutMs = args.at(2).toInt();
        ping.setTiming(timing);
        const QString address = args.at(1);
        const int wanted = args.at(3).toInt();
        int results = 0;
        QObject::connect(&ping, &Ping::pingFinished, [&](bool available) {
            print(QStringLiteral("pingFinished %1 %2 %3").arg(available ? "true" : "false").arg(g_clock.elapsed()).arg(where()));
            if (++results == wanted) {
                QCoreApplication::exit(0);
                return;
            }
            g_inside = true;
            ping.pingServer(address);
            g_inside = false;
        });
        g_inside = true;
        ping.pingServer(address);
        g_inside = false;
        return app.exec();
    }

    std::fprintf(stderr, "usage: watch-probe echo ADDRESS TIMEOUT_MS | networktest [ADDRESS...] | "
                         "ping ADDRESS ECHO_TIMEOUT_MS N\n");
    return 2;
}
