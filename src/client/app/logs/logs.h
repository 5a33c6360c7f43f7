#pragma once

#include <QObject>
#include <QString>

namespace Vaxon {

// The program's log files: every run writes "<stamp>.client.log" (every toolkit message of the
// program) and hands "<stamp>.vaxo.log" to OpenVPN, both in the "logs" folder of the user's
// application-data location, where only the 30 newest files of each kind are kept. Also packs
// that folder, the service's logs and the installer's log for a support message.
//
// Everything is static and process-wide; a Logs object exists only to be handed to QML.
class Logs : public QObject
{
    Q_OBJECT

public:
    explicit Logs(QObject* parent = nullptr);

    // Prepares the log folder, prunes old files, starts this run's files and routes every
    // toolkit message into the client log. False when the folder cannot be made or entered or
    // the file cannot be opened; messages then keep going to the toolkit's default output.
    static bool init();

    // A banner around `text`, so that a connection's records are easy to find.
    static void writeSeparator(const QString& text);

    // The absolute path of the log folder, or "" when it cannot be entered.
    static QString logDirectory();

    // This run's OpenVPN log file in the log folder, or "" when the folder cannot be entered or
    // the logs were never started. Its signature is the tunnel driver's log path source:
    // `vaxoProcess.setTunnelLogPathSource(&Logs::tunnelLogPath)`.
    static QString tunnelLogPath();

    // Writes what the network tools report (interfaces, addresses, routes) into "netif.txt" in
    // the log folder, so that it goes into the next archive. Blocks for at most 7000 ms, and
    // the moment it takes to end a tool that overran.
    static void dumpNetworkInterfaces();

    // Packs the logs into a ZIP archive and gives its bytes as Base64 text. The archive is made
    // in a folder of its own that only this user can enter, readable by this user only, and is
    // kept until removeLogArchive(), the next createLogArchive() or the end of the process.
    static bool createLogArchive(QString& base64);

    // Removes the archive of the last createLogArchive() and its folder. The support sender
    // calls it once the message that carries the archive has been sent or given up.
    static void removeLogArchive();

    // The archive that createLogArchive() made and that is not removed yet, or "".
    static QString logArchivePath();

private:
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

} // namespace Vaxon
