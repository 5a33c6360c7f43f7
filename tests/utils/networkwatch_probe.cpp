// The network watch on the links of the namespace it runs in, for the namespace tests.
//   networkwatch-probe --list <tunnel address>   prints the adapter list, one "ENTRY" line each
//   networkwatch-probe --watch <interval ms>     runs the analyzer behind the reachability relay;
//     stdin lines "vpn <address>" and "reset" go to the relay; prints "LOG <message>" and
//     "SIGNAL <online> <route changed>" lines; ends when stdin closes.
#include "utils/networkanalyzer.h"
#include "utils/networkcontroller.h"
#include "utils/reachabilitynotifier.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

void printLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void logToStdout(QtMsgType, const QMessageLogContext&, const QString& message)
{
    printLine("LOG " + message);
}

const char* word(bool value)
{
    return value ? "true" : "false";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
        Vaxon::NetworkControllerWin lister;
        lister.setVpnAddress(QString::fromUtf8(argv[2]));
        for (const auto& e : lister.adapters())
            printLine(QStringLiteral("ENTRY %1 %2 %3 %4").arg(e.name, e.address, word(e.isDefault), word(e.valid)));
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "--watch") != 0)
        return 2;

    QCoreApplication app(argc, argv);
    qInstallMessageHandler(logToStdout);
    auto analyzer = std::make_unique<Vaxon::NetworkAnalyzer>(nullptr, std::chrono::milliseconds(std::stoi(argv[2])));
    Vaxon::NetworkAnalyzer::publish(analyzer.get());
    auto& notifier = Vaxon::ReachabilityNotifier::instance();
    QObject::connect(&notifier, &Vaxon::ReachabilityNotifier::stateChanged, [](bool online, bool route) {
        printLine(QStringLiteral("SIGNAL %1 %2").arg(word(online), word(route)));
    });

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const QString line = QString::fromStdString(pending.substr(0, end));
            if (line.startsWith("vpn "))
                notifier.setVpnIP(line.mid(4));
            else if (line == "reset")
                notifier.reset();
            printLine("DONE " + line);
        }
    });
    QTimer::singleShot(120000, &app, &QCoreApplication::quit); // never outlive a broken test
    const int code = app.exec();
    analyzer.reset();
    return code;
}
