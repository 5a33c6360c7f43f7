// vaxo-api-probe: calls the web API client's request slots from the command line and prints
// every result signal as one line, "<signal>(<arguments as JSON values, comma-separated>)",
// on standard output; the client's own log goes to standard error ("<ms> <message>").
//
//   vaxo-api-probe [options] COMMAND [ARG...] [then COMMAND [ARG...]]...
//
// Options: --user NAME, --password-file FILE (first line; the password never travels on the
// command line), --email ADDRESS, --together (start every command at once instead of one after
// the other's result), --timing (after each command's result, elapsed("<result group>", <ms>):
// the time from the call to its result), the client's waits in milliseconds: --timeout-ms (standard and leak
// check), --lookup-timeout-ms, --address-timeout-ms, --retry-delay-ms, --check-delay-ms, and the
// first waits before a server list or a login the service failed is asked for again,
// --list-retry-ms and --login-retry-ms.
//
// Commands and the line each ends with:
//   servers                    requestAllDataCenterServersFinished, then dataCenters([...])
//   default-servers            requestAllDataCenterServersFinished, then dataCenters([...])
//   test-datacenters           dataCenters([...]) after adding the built-in test locations
//   login [now]                requestUserCredentialsFinished, then userInfo({...}) ("now": the
//                              user's own, which does not wait its turn after a failed one)
//   test-account               requestUserCredentialsFinished, then userInfo({...})
//   compression on|off         requestSetCompressionFinished, then userInfo({...})
//   ipv6-setting on|off        requestSetIPv6Finished, then userInfo({...})
//   dnscheck [inactive|repeated|asked-again]  requestDnsCheckFinished (the leak check is made
//                              active first unless "inactive"; "repeated" asks again every 10 ms
//                              until the result, as the DNS-leak guard's reports do; "asked-again"
//                              asks again for every line read from standard input)
//   key-add KEY                requestWireguardKeyAddFinished
//   key-update ID KEY          requestWireguardKeyAddFinished
//   key-remove ID              keyRemoveReplyFinished(<error>) once its reply is in (the client
//                              itself reports nothing)
//   vote good|bad MESSAGE      requestConnectionFeedbackFinished
//   support MESSAGE [KEY=VALUE...]  requestSupportMessageFinished
//   ipv4 / ipv6                requestIpv4AddressFinished / requestIpv6AddressFinished
//   connectivity               requestCheckInternetConnectionFinished
//   reachable                  isServiceReachable(<bool>)
//   clear-cache                cacheCleared() once the kept connections are dropped
//   host-online MODE           isOnline(<bool>) (the connectivity probe, blocking)
//   host-check [NAME]          lookedUp(<bool>) (the connectivity probe, not blocking)
//
// Exit code: 0 when every command has ended, 2 on bad use.
#include "app/networkapi.h"
#include "app/userinfo.h"
#include "utils/host.h"
#include "vaxo/deployment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <unistd.h>

using Vaxon::DataCenter;
using Vaxon::Host;
using Vaxon::NetworkApi;
using Vaxon::Server;
using Vaxon::UserInfo;

namespace {

// Parses the command line into Options, then lets a Session drive the API client from the Qt event
// loop. Each command is noted as pending under the name of its result group before its request
// goes out. The signal handlers print the result and call ended(), which strikes the entry off,
// starts the next command or quits the loop. A request that fails still counts as ended, so
// success has to be read from the printed arguments and not from the exit code. This clock stamps
// the log lines and must be started before the message handler is installed.
QElapsedTimer g_clock;

// Takes messages of every level and drops the type and source position. The line is built first
// and written in one call, then flushed so that it appears at once.
void logToStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QByteArray line = QByteArray::number(g_clock.elapsed()) + ' ' + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

// QJsonDocument takes only an array or an object at the top, so the value is wrapped in an array
// and the outer brackets are cut off again: true becomes "[true]", 6 bytes, and mid(1, 4) gives
// "true". Strings keep their quotes and escapes.
QString json(const QJsonValue& value)
{
    QJsonArray wrapper{ value };
    const QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// An ok of false with code 5 prints as name(false, 5), and an empty list as name(). The flush
// matters when standard output is a pipe, which would otherwise hold lines back until its buffer
// fills and keep a waiting reader from seeing the result.
void print(const char* name, const QList<QJsonValue>& arguments)
{
    QStringList parts;
    for (const QJsonValue& argument : arguments)
        parts.append(json(argument));
    const QByteArray line = QByteArray(name) + '(' + parts.join(QStringLiteral(", ")).toUtf8() + ")\n";
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonArray intList(const QList<int>& values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

// QJsonObject keeps its keys sorted, so the printed order is alphabetical and does not follow this
// list. The same holds for the other objects below.
QJsonObject serverJson(const Server& server)
{
    return { { "ip", server.ip() },
             { "ptr", server.ptr() },
             { "name", server.name() },
             { "publicKey", server.publicKey() },
             { "online", server.online() },
             { "load", server.load() },
             { "testServer", server.testServer() },
             { "testPorts", intList(server.testPorts()) } };
}

// Keeps the client's order of locations and of servers within each; a location without servers
// gets an empty array.
QJsonArray dataCentersJson(const Vaxon::DataCenterList& list)
{
    QJsonArray array;
    for (const DataCenter& dataCenter : list) {
        QJsonArray servers;
        for (const Server& server : dataCenter.serverList())
            servers.append(serverJson(server));
        array.append(QJsonObject{ { "slug", dataCenter.slug() },
                                  { "city", dataCenter.city() },
                                  { "countryCode", dataCenter.countryCode() },
                                  { "countryName", dataCenter.countryName() },
                                  { "pingAddress", dataCenter.pingAddress() },
                                  { "pools", QJsonArray::fromStringList(dataCenter.pools()) },
                                  { "servers", servers } });
    }
    return array;
}

// The timestamps are cast to double, the number type of JSON, which holds whole numbers exactly up
// to 2^53.
QJsonObject userInfoJson(const UserInfo& info)
{
    return { { "active", info.active() },
             { "activePaying", info.activePaying() },
             { "admin", info.admin() },
             { "recurring", info.recurring() },
             { "failedPayment", info.failedPayment() },
             { "email", info.email() },
             { "isEmailReal", info.isEmailReal() },
             { "timestamp", double(info.timestamp()) },
             { "devices", info.devices() },
             { "ipv6", info.ipv6() },
             { "compression", info.compression() },
             { "circumvention", info.circumvention() },
             { "allowedDevices", info.allowedDevices() },
             { "ports", intList(info.ports()) },
             { "publicIpv4Active", info.publicIpv4Active() },
             { "publicIpv4Timestamp", double(info.publicIpv4Timestamp()) },
             { "publicIpv4Ports", intList(info.publicIpv4Ports()) },
             { "publicIpv4Slug", info.publicIpv4Slug() },
             { "multihopActive", info.multihopActive() },
             { "multihopTimestamp", double(info.multihopTimestamp()) },
             { "multihopPorts", intList(info.multihopPorts()) },
             { "portforward", intList(info.portforward()) },
             { "desktopClient", info.desktopClient() },
             { "browserExtension", info.browserExtension() },
             { "publicKeys", QJsonArray::fromStringList(info.publicKeys()) },
             { "hasAddons", info.hasAddons() } };
}

// What parse() reads from the command line. Waits that are not given keep the values Timing starts
// with. Each entry of commands is one command name followed by its arguments, and after a
// successful parse none of them is empty.
struct Options {
    QString user;
    QString password;
    QString email;
    bool together = false;
    bool printTiming = false;
    NetworkApi::Timing timing;
    QList<QStringList> commands;
};

// Returns whether the word was valid, and puts its meaning in value: "off" returns true with value
// false. Any other word returns false, which makes the condition in run() fail and the command
// count as bad.
bool onOff(const QString& word, bool& value)
{
    value = word == QLatin1String("on");
    return value || word == QLatin1String("off");
}

// Arguments are read as UTF-8 whatever the locale: tests pass texts such as "€".
bool parse(int argc, char** argv, Options& options)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));
    QString passwordFile;
    int i = 0;
    // Takes the argument after the option and moves i onto it, so the loop's own step then passes
    // it. The next word is taken whatever it looks like: "--user --timing" sets the user to
    // "--timing".
    const auto value = [&](QString& out) {
        if (i + 1 >= args.size())
            return false;
        out = args.at(++i);
        return true;
    };
    // ok stays false when the value is missing and turns false when it is not a whole number; both
    // end in the "bad option" message.
    const auto number = [&](int& out) {
        QString text;
        bool ok = false;
        if (value(text))
            out = text.toInt(&ok);
        return ok;
    };
    // Options end at the first word without a leading "--", so they must stand before the first
    // command. Later words of that form are ordinary command arguments.
    for (; i < args.size() && args.at(i).startsWith(QLatin1String("--")); ++i) {
        const QString option = args.at(i);
        bool ok = true;
        if (option == QLatin1String("--user"))
            ok = value(options.user);
        else if (option == QLatin1String("--password-file"))
            ok = value(passwordFile);
        else if (option == QLatin1String("--email"))
            ok = value(options.email);
        else if (option == QLatin1String("--together"))
            options.together = true;
        else if (option == QLatin1String("--timing"))
            options.printTiming = true;
        else if (option == QLatin1String("--timeout-ms")) {
            ok = number(options.timing.standardTimeout);
            // The leak check has no switch of its own, so it follows the standard timeout.
            options.timing.leakCheckTimeout = options.timing.standardTimeout;
        } else if (option == QLatin1String("--lookup-timeout-ms"))
            ok = number(options.timing.leakLookupTimeout);
        else if (option == QLatin1String("--address-timeout-ms"))
            ok = number(options.timing.addressTimeout);
        else if (option == QLatin1String("--retry-delay-ms"))
            ok = number(options.timing.retryDelay);
        else if (option == QLatin1String("--check-delay-ms"))
            ok = number(options.timing.connectivityCheckDelay);
        else if (option == QLatin1String("--list-retry-ms"))
            ok = number(options.timing.serverListRetryFirst);
        else if (option == QLatin1String("--login-retry-ms"))
            ok = number(options.timing.loginRetryFirst);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "vaxo-api-probe: bad option %s\n", qPrintable(option));
            return false;
        }
    }
    QStringList command;
    for (; i < args.size(); ++i) {
        // Only an argument that is exactly "then" separates commands; the word inside a longer
        // quoted message does not.
        if (args.at(i) == QLatin1String("then")) {
            options.commands.append(command);
            command.clear();
        } else {
            command.append(args.at(i));
        }
    }
    // The last command has no "then" after it and is stored here. With no command at all, or a
    // trailing "then", this stores an empty list, which the check below turns into an error.
    options.commands.append(command);
    for (const QStringList& entry : qAsConst(options.commands)) {
        if (entry.isEmpty()) {
            std::fprintf(stderr, "vaxo-api-probe: a command is missing\n");
            return false;
        }
    }
    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vaxo-api-probe: cannot read the password file\n");
            return false;
        }
        // readLine keeps the line ending, so CR and LF are removed; other characters, spaces
        // included, stay part of the password.
        options.password = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    }
    return true;
}

// Runs the commands and decides when the program ends. m_pending holds the groups still waiting
// for a result and m_next the position in the command list; run() adds to the first, runNext()
// advances the second, and ended() reads both. The client and the connectivity probe are children
// of the session and go away with it.
class Session : public QObject {
public:
    // Sets the waits and connects the result signals before start() can send a request, so no
    // result is missed.
    explicit Session(const Options& options)
        : m_options(options)
        , m_api(new NetworkApi(this))
    {
        m_api->setTiming(options.timing);
        NetworkApi* api = m_api;
        connect(api, &NetworkApi::requestAllDataCenterServersFinished, this, [this](bool ok, int code) {
            print("requestAllDataCenterServersFinished", { ok, code });
            print("dataCenters", { dataCentersJson(m_api->dataCenters()) });
            ended("servers");
        });
        connect(api, &NetworkApi::requestCheckInternetConnectionFinished, this, [this](bool ok, bool maintenance) {
            print("requestCheckInternetConnectionFinished", { ok, maintenance });
            ended("connectivity");
        });
        connect(api, &NetworkApi::requestConnectionFeedbackFinished, this, [this](bool ok, int code) {
            print("requestConnectionFeedbackFinished", { ok, code });
            ended("vote");
        });
        connect(api, &NetworkApi::requestDnsCheckFinished, this, [this](bool ok, const QString& ips, int code) {
            print("requestDnsCheckFinished", { ok, ips, code });
            ended("dnscheck");
        });
        connect(api, &NetworkApi::requestIpv4AddressFinished, this, [this](bool ok, const QString& ip, int code) {
            print("requestIpv4AddressFinished", { ok, ip, code });
            ended("ipv4");
        });
        connect(api, &NetworkApi::requestIpv6AddressFinished, this, [this](bool ok, const QString& ip, int code) {
            print("requestIpv6AddressFinished", { ok, ip, code });
            ended("ipv6");
        });
        // QOverload picks the (bool, int) form, since the plain name does not tell the compiler
        // which overload is meant. The same goes for the IPv6 setting below.
        connect(api, QOverload<bool, int>::of(&NetworkApi::requestSetCompressionFinished), this,
                [this](bool ok, int code) {
                    print("requestSetCompressionFinished", { ok, code });
                    print("userInfo", { userInfoJson(*m_api->userInfo()) });
                    ended("compression");
                });
        connect(api, QOverload<bool, int>::of(&NetworkApi::requestSetIPv6Finished), this, [this](bool ok, int code) {
            print("requestSetIPv6Finished", { ok, code });
            print("userInfo", { userInfoJson(*m_api->userInfo()) });
            ended("ipv6-setting");
        });
        connect(api, &NetworkApi::requestSupportMessageFinished, this, [this](bool ok, int code) {
            print("requestSupportMessageFinished", { ok, code });
            ended("support");
        });
        connect(api, &NetworkApi::requestUserCredentialsFinished, this, [this](bool ok, int code) {
            print("requestUserCredentialsFinished", { ok, code });
            // Printed after a failed login too, so the output shows what the client holds at that
            // moment.
            print("userInfo", { userInfoJson(*m_api->userInfo()) });
            ended("login");
        });
        connect(api, &NetworkApi::requestWireguardKeyAddFinished, this,
                [this](bool ok, int code, uint32_t id, const QString& ipv4, const QString& ipv6) {
                    // The id is cast because a uint32_t converts equally well to several
                    // QJsonValue constructors, which the compiler rejects as ambiguous. A double
                    // holds each 32-bit value exactly.
                    print("requestWireguardKeyAddFinished", { ok, code, double(id), ipv4, ipv6 });
                    ended("key");
                });
        // Prints only. A key-remove command is ended by the network reply watched below, so
        // calling ended() here as well could strike off a second pending removal.
        connect(api, &NetworkApi::requestWireguardKeyRemoveFinished, this,
                [](bool ok, int code) { print("requestWireguardKeyRemoveFinished", { ok, code }); });
        // Prints only: key-update is filed under the group "key", which the key-add signal ends.
        connect(api, &NetworkApi::requestWireguardKeyUpdateFinished, this,
                [](bool ok, int code, uint32_t id, const QString& ipv4, const QString& ipv6) {
                    print("requestWireguardKeyUpdateFinished", { ok, code, double(id), ipv4, ipv6 });
                });
        // A key delete reports nothing; the probe watches the reply itself to know it is over.
        if (auto* manager = api->findChild<QNetworkAccessManager*>()) {
            // This signal fires for each request that goes through the manager, so the operation
            // has to be checked to pick out the delete.
            connect(manager, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
                if (reply->operation() == QNetworkAccessManager::CustomOperation) {
                    // The error is copied out now because the lambda runs later, when the reply
                    // may already be deleted.
                    const int error = reply->error();
                    // Waiting one turn of the event loop lets the other handlers of this reply
                    // finish first, so their output comes before this line and the next command
                    // does not start in the middle of them.
                    QTimer::singleShot(0, this, [this, error] {
                        print("keyRemoveReplyFinished", { error });
                        ended("key-remove");
                    });
                }
            });
        }
    }

    // False means a command was malformed and run() has already said so. With --together, the
    // commands before the bad one have been started by then, but main returns without entering the
    // event loop.
    bool start()
    {
        if (m_options.together) {
            for (const QStringList& command : qAsConst(m_options.commands)) {
                if (!run(command))
                    return false;
            }
            return true;
        }
        return runNext();
    }

private:
    // The result a command ends with, by the signal group that reports it.
    static QString groupOf(const QString& command)
    {
        // Several commands can report through one signal, and ended() knows only the signal's
        // group. For example, "key-add" and "key-update" are both stored as "key", so the one
        // handler can strike off either. A command without an entry here is its own group.
        if (command == QLatin1String("default-servers"))
            return QStringLiteral("servers");
        if (command == QLatin1String("test-account"))
            return QStringLiteral("login");
        if (command == QLatin1String("key-add") || command == QLatin1String("key-update"))
            return QStringLiteral("key");
        return command;
    }

    // An exhausted list is success, not an error; ended() then sees that nothing is left. Commands
    // are checked only when their turn comes, so a bad third command shows after the first two
    // have run.
    bool runNext()
    {
        if (m_next >= m_options.commands.size())
            return true;
        return run(m_options.commands.at(m_next++));
    }

    // Called by each handler after it has printed its result. For "ipv4 then ipv6", the first
    // result empties m_pending, runNext() starts ipv6 and moves m_next to 2, and the loop goes on.
    // The second result finds m_next at the end and m_pending empty, and the program exits with 0.
    void ended(const char* group)
    {
        const QString name = QLatin1String(group);
        const int index = m_pending.indexOf(name);
        // A result that no command waits for has been printed by its handler but must not advance
        // the sequence.
        if (index < 0)
            return;
        // Removes one entry, not all of that name, so two commands of the same group need two
        // results.
        m_pending.removeAt(index);
        // Has to come before runNext(), which restarts the clock for the next command.
        if (m_options.printTiming)
            print("elapsed", { name, double(m_commandClock.nsecsElapsed()) / 1e6 });
        if (!m_options.together && !runNext()) {
            QCoreApplication::exit(2);
            return;
        }
        // With --together m_next stays 0, so an empty m_pending alone decides there. In sequence
        // both must hold.
        if (m_pending.isEmpty() && (m_options.together || m_next >= m_options.commands.size()))
            QCoreApplication::exit(0);
    }

    // Files the command as pending, starts the clock and calls the matching client slot. The
    // argument count is part of each condition, so a known name with the wrong arguments ends in
    // the same "bad command" branch as an unknown one. The entry left in m_pending does no harm
    // then, because false makes the program exit with 2.
    bool run(const QStringList& command)
    {
        const QString name = command.first();
        const QStringList args = command.mid(1);
        // Noted before the request is made, so that a result which arrives during the call still
        // finds its entry.
        m_pending.append(groupOf(name));
        m_commandClock.start();
        bool flag = false;
        if (name == QLatin1String("servers") && args.isEmpty()) {
            m_api->requestAllDataCenterServers();
        } else if (name == QLatin1String("default-servers") && args.isEmpty()) {
            m_api->loadDefaultServerList();
        } else if (name == QLatin1String("test-datacenters") && args.isEmpty()) {
            m_api->addTestDataCenters();
            // No connected signal reports this command, so the probe prints the list and ends the
            // command itself.
            later([this] {
                print("dataCenters", { dataCentersJson(m_api->dataCenters()) });
                ended("test-datacenters");
            });
        } else if (name == QLatin1String("login") && (args.isEmpty() || args == QStringList{ "now" })) {
            m_api->requestUserCredentials(m_options.user, m_options.password,
                                          args.isEmpty() ? NetworkApi::LoginTurn::Wait : NetworkApi::LoginTurn::Now);
        } else if (name == QLatin1String("test-account") && args.isEmpty()) {
            m_api->useTestAccount();
        } else if (name == QLatin1String("compression") && args.size() == 1 && onOff(args.at(0), flag)) {
            m_api->requestSetCompression(m_options.user, m_options.password, flag);
        } else if (name == QLatin1String("ipv6-setting") && args.size() == 1 && onOff(args.at(0), flag)) {
            m_api->requestSetIPv6(m_options.user, m_options.password, flag);
        } else if (name == QLatin1String("dnscheck") && args.size() <= 1) {
            // The check is switched on before the request below. "inactive" skips this to show how
            // the client answers while it is off.
            if (args.isEmpty() || args.at(0) != QLatin1String("inactive"))
                m_api->setLeakCheckActive(true);
            m_api->requestDnsCheck();
            if (!args.isEmpty() && args.at(0) == QLatin1String("repeated")) {
                auto* again = new QTimer(this);
                connect(again, &QTimer::timeout, m_api, &NetworkApi::requestDnsCheck);
                // The first result deletes the timer, which ends the repeats.
                connect(m_api, &NetworkApi::requestDnsCheckFinished, again, &QObject::deleteLater);
                again->start(10);
            } else if (!args.isEmpty() && args.at(0) == QLatin1String("asked-again")) {
                // Asks again whenever standard input has data, so the caller decides the moment of
                // the repeat.
                auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
                connect(input, &QSocketNotifier::activated, this, [this, input] {
                    char chunk[256];
                    // The data must be read even though its content is not used, since the
                    // notifier fires as long as input is waiting. At end of input the descriptor
                    // stays readable and read returns 0, so without disabling the notifier it
                    // would fire endlessly.
                    if (::read(STDIN_FILENO, chunk, sizeof chunk) <= 0)
                        input->setEnabled(false);
                    else
                        m_api->requestDnsCheck();
                });
            }
        } else if (name == QLatin1String("key-add") && args.size() == 1) {
            m_api->requestWireguardKeyAdd(m_options.user, m_options.password, args.at(0));
        } else if (name == QLatin1String("key-update") && args.size() == 2) {
            m_api->requestWireguardKeyUpdate(m_options.user, m_options.password, args.at(0).toUInt(), args.at(1));
        } else if (name == QLatin1String("key-remove") && args.size() == 1) {
            m_api->requestWireguardKeyRemove(m_options.user, m_options.password, args.at(0).toUInt());
        } else if (name == QLatin1String("vote") && args.size() == 2
                   && (args.at(0) == QLatin1String("good") || args.at(0) == QLatin1String("bad"))) {
            m_api->requestConnectionFeedback(m_options.user, m_options.email, args.at(0) == QLatin1String("good"),
                                             args.at(1));
        } else if (name == QLatin1String("support") && !args.isEmpty()) {
            QMap<QString, QString> settings;
            // Splits at the first "=" only: "path=a=b" gives the key "path" and the value "a=b". A
            // word without "=" becomes a key with an empty value, and a repeated key keeps its
            // last value.
            for (const QString& pair : args.mid(1))
                settings.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
            m_api->requestSupportMessage(m_options.user, m_options.email, args.at(0), settings);
        } else if (name == QLatin1String("ipv4") && args.isEmpty()) {
            m_api->requestIpv4Address();
        } else if (name == QLatin1String("ipv6") && args.isEmpty()) {
            m_api->requestIpv6Address();
        } else if (name == QLatin1String("clear-cache") && args.isEmpty()) {
            m_api->clearCache();
            later([this] {
                print("cacheCleared", {});
                ended("clear-cache");
            });
        } else if (name == QLatin1String("connectivity") && args.isEmpty()) {
            m_api->startConnectivityCheck();
        } else if (name == QLatin1String("reachable") && args.isEmpty()) {
            later([this] {
                print("isServiceReachable", { m_api->isServiceReachable() });
                ended("reachable");
            });
        } else if (name == QLatin1String("host-online") && args.size() == 1) {
            const int mode = args.at(0).toInt();
            // The mode is captured by value because the lambda runs after this function has
            // returned. The call blocks the event loop until the answer is there, so no other
            // result is handled meanwhile.
            later([this, mode] {
                const bool online = host().isOnline(mode);
                print("isOnline", { online });
                ended("host-online");
            });
        } else if (name == QLatin1String("host-check") && args.size() <= 1) {
            // value(0) gives an empty string when no name was passed, where at(0) would be out of
            // range.
            const QString target = args.value(0);
            // Nothing is ended here: the lookedUp handler set up in host() does that when the
            // answer comes.
            later([this, target] { host().checkInternetConnection(target); });
        } else {
            std::fprintf(stderr, "vaxo-api-probe: bad command %s\n", qPrintable(command.join(QLatin1Char(' '))));
            return false;
        }
        return true;
    }

    // Creates the probe on first use, so commands that do not need it never build one. Later calls
    // return the same object; its signal is therefore connected once and each answer is printed
    // once.
    Host& host()
    {
        if (!m_host) {
            using namespace Vaxon::Vaxo;
            m_host = new Host({ Deployment::webSiteAddress(), Deployment::probeServerAddress(),
                                Deployment::leakTestDomain() },
                              this);
            connect(m_host, &Host::lookedUp, this, [this](bool status) {
                print("lookedUp", { status });
                ended("host-check");
            });
        }
        return *m_host;
    }

    // Runs work from the event loop instead of inside run(). The first command starts before
    // app.exec(), and an exit() requested before the loop runs has no effect, so a command that
    // ended on the spot would leave the program waiting forever. It also keeps run() and ended()
    // from nesting deeper with each such command.
    void later(std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); }

    Options m_options;
    NetworkApi* m_api;
    Host* m_host = nullptr;
    // Group names, not command names, with duplicates allowed; the order plays no part in matching
    // results.
    QStringList m_pending;
    // Index of the next command to start, used only when they run one after the other.
    int m_next = 0;
    QElapsedTimer m_commandClock;
};

} // namespace

// Returns 2 directly for anything wrong before the loop starts; after that the code comes from the
// exit() calls in ended().
int main(int argc, char** argv)
{
    g_clock.start();
    qInstallMessageHandler(logToStandardError);
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options))
        return 2;
    // Declared after app so that it is destroyed first, while the application object its network
    // classes rely on still exists.
    Session session(options);
    if (!session.start())
        return 2;
    return app.exec();
}
