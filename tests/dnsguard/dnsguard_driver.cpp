// Drives the DNS-leak guard and the WinToolsLib models from the command line: one command per
// input line, every log line, signal and result as one output line "<ms> <kind> <text>".
//
//   channel                         create the command channel (DaemonProxyIPC)
//   keeper <tick ms> <resend ms>    create the DnsKeeper on the channel (also its parent)
//   readcurrent | enable 0|1 | ipv6 0|1 | state <state word> | clean | destroy | destroychannel
//   tick                            one tick of the watch on its worker thread, as its timer gives
//                                   it (a keeper made with a long interval ticks only so); "result
//                                   tick" once it has run, "result no watch" without a worker
//   dns <IPv4 list> [<IPv6 list>]   the connection's DNS lists (ConnectionSettings)
//   adapters | allnetif             getAdapters / getAllNetIfList: "adapter <path> <connection>"
//   settings                        "settings <serialized readAdapterSettings>"
//   current                         "current <currentDns joined with ,>"
//   autodns <guid> 4|6 | ipv6servers <guid> | remove <guid> <family key> [<list>]
//   query <WQL> | query-nocom <WQL> "row <JSON object>" per result, then "done <count>"
//   get <object path>               "object <JSON object>"
//   regquery <subkey> <name> <type> "value <type> <size> <hex>" (HKLM, KEY_READ)
//   regopen <subkey> <access>       "opened" (HKLM)
//   regset <subkey> <name> <text>   REG_SZ (HKLM, KEY_SET_VALUE): "result true|false"
//   quit
// Failures of the library print "error <code as 0x%08X> <function> <message>".
#include "vaxo/connectionsettings.h"
#include "vaxo/dnskeeper_win/dnskeeper.h"
#include "vaxo/vaxoprocess.h"

#include "utils/constants.h"
#include "utils/daemonproxyipc.h"

#include "wintoolslib/buffer.h"
#include "wintoolslib/exception.h"
#include "wintoolslib/registry.h"
#include "wintoolslib/wmi.h"

#include "driver/driver_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <mutex>

using namespace Vaxon;
using Vaxon::Vaxo::DnsKeeper;

namespace {

using DriverIo::print;

// Reads commands from standard input and runs them against a DnsKeeper or the WinToolsLib calls,
// printing what comes back, so a test can steer the guard from outside the process. StdinLines
// hands lines to Driver::run, which picks a branch by the first word. Commands for the guard
// itself need a channel and then a keeper; without them they end in the final error branch.
// Look-ups that need no channel share one scratch keeper. Library exceptions become error lines in
// guarded, and WMI values become JSON in the helpers between.
void printError(const WinToolsLib::Exception& exception, unsigned code)
{
    // Only the code goes through the format string; function and message are appended, so a
    // percent sign in them stays as it is.
    print("error", QString::asprintf("0x%08X ", code) + QString::fromLatin1(exception.GetFunction()) + ' '
                       + QString::fromStdWString(exception.GetText()));
}

// Runs the action and turns a library exception into one error line, so the driver can go on with
// the next command. The two specific handlers must stand before the base class one: C++ takes the
// first handler that matches, and behind it they would not be reached. Exceptions of other types
// pass through.
template <typename F>
void guarded(F action)
{
    try {
        action();
    } catch (const WinToolsLib::ExceptionWithCode& exception) {
        printError(exception, exception.GetCode());
    } catch (const WinToolsLib::Com::VariantWrongTypeException& exception) {
        // The code column holds the expected variant type here, not an error code.
        printError(exception, exception.GetExpectedType());
    } catch (const WinToolsLib::Exception& exception) {
        printError(exception, 0);
    }
}

// Chooses the JSON type by the variant's type tag. A type without a case becomes null, so in the
// output it looks the same as an empty value.
QJsonValue variantJson(const WinToolsLib::Com::Variant& variant)
{
    const WinToolsLib::VARIANT& raw = variant.Get();
    switch (raw.vt) {
    case WinToolsLib::VT_I4:
        return raw.lVal;
    case WinToolsLib::VT_BOOL:
        // VARIANT_TRUE is -1, so the test is against zero and not against one.
        return raw.boolVal != 0;
    case WinToolsLib::VT_BSTR:
        return QString::fromWCharArray(raw.bstrVal);
    // An array's tag is VT_ARRAY combined with the element type, so this case takes arrays of
    // strings only.
    case WinToolsLib::VT_ARRAY | WinToolsLib::VT_BSTR: {
        QJsonArray array;
        for (const auto& entry : variant.ToStringArray())
            array.append(QString::fromStdWString(entry));
        return array;
    }
    default:
        return QJsonValue::Null;
    }
}

// Every property the model's classes have, read through WbemClassObject::Get.
QJsonObject objectJson(const WinToolsLib::Os::Wmi::WbemClassObject& object)
{
    // One list serves several WMI classes, as names a class lacks are skipped below. A property
    // that is not listed here does not show in the output, even if a query selects it.
    static const char* const names[] = {
        "__CLASS", "__PATH", "__RELPATH", "Caption", "Description", "DeviceID", "GUID", "Index", "InterfaceIndex",
        "MACAddress", "Name", "NetConnectionID", "NetConnectionStatus", "NetEnabled", "PhysicalAdapter",
        "PNPDeviceID", "ServiceName", "DNSServerSearchOrder", "IPAddress", "IPEnabled", "SettingID", "Element",
        "Setting",
    };
    QJsonObject json;
    for (const char* name : names) {
        // The try stands inside the loop, so a property that cannot be read costs one key and not
        // the rest of the object. A missing key therefore means that the read threw, while null
        // means that it gave an empty value or a type without a case.
        try {
            json.insert(QLatin1String(name), variantJson(object.Get(QString::fromLatin1(name).toStdWString())));
        } catch (const WinToolsLib::Exception&) {
            // Not a property of this class.
        }
    }
    // QJsonObject sorts its keys, so they print by name and not in the order of the list.
    return json;
}

// Compact JSON has no line breaks, which keeps an object on one output line.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The index of the name is used as the enum value, so connectionStateNames must follow the order
// of the State values from zero. A word that is no name is read as a number, which allows values
// outside the list; toInt gives 0 if it is not a number either.
Vaxo::VaxoProcess::State stateOf(const QString& word)
{
    for (std::size_t i = 0; i < Utils::connectionStateNames.size(); ++i)
        if (word == QLatin1String(Utils::connectionStateNames[i]))
            return static_cast<Vaxo::VaxoProcess::State>(i);
    return static_cast<Vaxo::VaxoProcess::State>(word.toInt());
}

// Runs the commands one after another on the main thread. It is the parent of the channel and the
// scratch keeper, while the keeper under test belongs to the channel.
class Driver : public QObject {
public:
    Driver() : m_lines([this](const QString& line) { run(line); })
    {
    }

private:
    // The remainder of the line is kept in two forms: rest as it was typed, for arguments with
    // spaces such as a WQL query, and args as single words. Branches that use the channel or the
    // keeper test it in their condition, so they cannot dereference a null pointer.
    void run(const QString& line)
    {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        // Several spaces count as one, and args.value() gives an empty string for a missing word,
        // so the branches need no count check. An argument taken from args cannot hold a space.
        const QStringList args = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (word == "channel") {
            m_channel = new Utils::DaemonProxyIPC(this);
            connect(m_channel, &Utils::DaemonProxyBase::initialConnectionStatusChanged, this, [this] {
                print("signal", QStringLiteral("initialConnectionStatusChanged ") + (m_channel->hasConnection() ? "1" : "0"));
            });
        } else if (word == "keeper" && m_channel) {
            // The channel is passed both as command channel and as parent. "keeper 200" gives a
            // tick of 200 ms and the default resend of 5000 ms.
            m_keeper = new DnsKeeper(m_channel, m_channel, args.value(0, "1000").toInt(), args.value(1, "5000").toInt());
            connect(m_keeper, &DnsKeeper::dnsProcessFinished, this,
                    [](bool ok) { print("signal", QStringLiteral("dnsProcessFinished ") + (ok ? "true" : "false")); });
            print("result", "keeper");
        } else if (word == "dns") {
            // The settings hold a combined list beside the two by family, so all three are set
            // together, IPv4 first in the combined one. Without arguments all three become empty.
            auto& settings = Vaxo::ConnectionSettings::instance();
            const QStringList v4 = args.value(0).split(',', Qt::SkipEmptyParts);
            const QStringList v6 = args.value(1).split(',', Qt::SkipEmptyParts);
            settings.setIPv4DNSList(v4);
            settings.setIPv6DNSList(v6);
            settings.setDNSList(v4 + v6);
            print("result", "dns");
        } else if (word == "readcurrent" && m_keeper) {
            m_keeper->readCurrentDns();
            print("result", "readcurrent");
        } else if (word == "enable" && m_keeper) {
            // Only the exact text 1 enables; any other text disables.
            m_keeper->setEnable(rest == "1");
            print("result", "enable");
        } else if (word == "ipv6" && m_keeper) {
            m_keeper->onDnsIPv6Pushed(rest == "1");
            print("result", "ipv6");
        } else if (word == "state" && m_keeper) {
            m_keeper->onNativeVaxoStateChanged(stateOf(rest));
            print("result", "state " + rest);
        } else if (word == "tick" && m_keeper) {
            // The worker is found as a QThread child of the keeper. It must be running, because a
            // blocking call into a thread without an event loop would wait for ever.
            QThread* worker = m_keeper->findChild<QThread*>();
            if (worker == nullptr || !worker->isRunning()) {
                print("result", "no watch");
                return;
            }
            // This object only names the thread for the calls below: once moved to the worker,
            // lambdas invoked on it run there. The blocking connection holds this thread until
            // they are done, so the stack object outlives them. Qt lets an object be moved away
            // only from the thread it lives in, so the way back has to run on the worker too.
            QObject context;
            context.moveToThread(worker);
            DnsKeeper* keeper = m_keeper;
            QMetaObject::invokeMethod(&context, [keeper] { keeper->onTimerTick(); }, Qt::BlockingQueuedConnection);
            // Back to this thread, where it is destroyed.
            QMetaObject::invokeMethod(&context, [&context, this] { context.moveToThread(thread()); },
                                      Qt::BlockingQueuedConnection);
            print("result", "tick");
        } else if (word == "clean" && m_keeper) {
            m_keeper->cleanVaxoDNS();
            print("result", "clean");
        } else if (word == "destroychannel" && m_channel) {
            // The keeper is the channel's child, as in the application: it goes with it.
            delete m_channel;
            // The QPointer turns null when the channel takes the keeper with it. It also reads as
            // gone if the keeper was destroyed before or not created.
            print("result", QStringLiteral("channel destroyed, keeper ") + (m_keeper ? "alive" : "gone"));
        } else if (word == "destroy" && m_keeper) {
            // Qt takes the deleted keeper out of the channel's children, so a later destroychannel
            // does not delete it twice.
            delete m_keeper;
            print("result", "destroyed");
        } else if (word == "adapters" || word == "allnetif") {
            DnsKeeper* keeper = scratchKeeper();
            // Both look-ups get this callback. The count comes after the entries and marks the end
            // of the list, also when it is empty.
            const auto show = [](const DnsKeeper::AdapterList& list) {
                for (const auto& entry : list)
                    print("adapter", entry.first->path + ' ' + entry.first->connectionId + ' '
                                         + QString::fromStdWString(entry.first->settingId));
                print("adapters", QString::number(list.size()));
            };
            if (word == "adapters")
                keeper->getAdapters(show);
            else
                keeper->getAllNetIfList(show);
        } else if (word == "settings") {
            DnsKeeper* keeper = scratchKeeper();
            keeper->readCurrentDns();
            print("settings", DnsKeeper::serializeAdapters(keeper->readAdapterSettings()));
        } else if (word == "current") {
            // The scratch keeper lives on between commands, so the servers are read anew before
            // they are printed.
            DnsKeeper* keeper = scratchKeeper();
            keeper->readCurrentDns();
            print("current", keeper->currentDns().join(','));
        } else if (word == "autodns") {
            // The flag is true for 4 alone; any other word, or none, asks about IPv6.
            print("result", DnsKeeper::isAutoDns(args.value(0), args.value(1) == "4") ? "true" : "false");
        } else if (word == "ipv6servers") {
            print("result", DnsKeeper::dnsServersIPv6(args.value(0), false).join(','));
        } else if (word == "remove") {
            print("result", DnsKeeper::removeDnsServers(args.value(0), args.value(1), args.value(2).split(',', Qt::SkipEmptyParts))
                                ? "true"
                                : "false");
        } else if (word == "query" || word == "query-nocom") {
            guarded([&] {
                // For query-nocom the pointer stays empty, so the services object is made without
                // COM being initialised here, and a library exception from that is printed by
                // guarded. The pointer is declared before the services object so that COM is
                // closed after that object is destroyed.
                std::unique_ptr<WinToolsLib::Com::Initializer> com;
                if (word == "query")
                    com = std::make_unique<WinToolsLib::Com::Initializer>(1);
                WinToolsLib::Os::Wmi::WbemServices services;
                int count = 0;
                services.ExecQuery(rest.toStdWString(), [&](WinToolsLib::Os::Wmi::WbemClassObject& row) {
                    ++count;
                    print("row", compact(objectJson(row)));
                    return true;
                });
                // Printed once ExecQuery has returned, so a query that throws midway leaves rows
                // and an error but no done line.
                print("done", QString::number(count));
            });
        } else if (word == "get") {
            guarded([&] {
                WinToolsLib::Com::Initializer com(1);
                WinToolsLib::Os::Wmi::WbemServices services;
                print("object", compact(objectJson(services.GetObjectW(rest.toStdWString()))));
            });
        } else if (word == "regopen") {
            guarded([&] {
                // The key is not kept; what counts is whether Open throws. Base 0 lets the access
                // mask be written either way: 0x10 and 16 give the same value.
                WinToolsLib::Registry::Key::Open(WinToolsLib::HKEY_LOCAL_MACHINE, args.value(0).toStdWString(),
                                                 args.value(1).toUInt(nullptr, 0));
                print("result", "opened");
            });
        } else if (word == "regquery") {
            guarded([&] {
                const auto key = WinToolsLib::Registry::Key::Open(WinToolsLib::HKEY_LOCAL_MACHINE,
                                                                  args.value(0).toStdWString(), WinToolsLib::KEY_READ);
                WinToolsLib::Buffer buffer;
                if (!key.QueryValue(args.value(1).toStdWString(), args.value(2).toUInt(), buffer)) {
                    print("result", "false");
                    return;
                }
                // Hex keeps binary data, zero bytes included, readable on one line.
                const QByteArray bytes(reinterpret_cast<const char*>(buffer.GetData()), int(buffer.GetSize()));
                print("value", QString::number(buffer.GetSize()) + ' ' + QString::fromLatin1(bytes.toHex()));
            });
        } else if (word == "regset") {
            guarded([&] {
                auto key = WinToolsLib::Registry::Key::Open(WinToolsLib::HKEY_LOCAL_MACHINE,
                                                            args.value(0).toStdWString(), WinToolsLib::KEY_SET_VALUE);
                // Registry strings are UTF-16, while wchar_t has four bytes on Linux, hence the
                // u16string. The size is in bytes and counts the closing zero: "ab" gives (2 + 1)
                // * 2 = 6.
                const std::u16string data = args.value(2).toStdU16String();
                print("result", key.SetValue(args.value(1).toStdWString(), WinToolsLib::REG_SZ, data.c_str(),
                                             WinToolsLib::DWORD((data.size() + 1) * 2))
                                    ? "true"
                                    : "false");
            });
        } else if (word == "quit") {
            QCoreApplication::quit();
        } else {
            print("error", "unknown or unusable command: " + line);
        }
    }

    // A keeper without a channel, for the look-ups that need none.
    DnsKeeper* scratchKeeper()
    {
        // Made on first use and then reused. As a child of the driver it is not touched by destroy
        // or destroychannel.
        if (!m_scratch)
            m_scratch = new DnsKeeper(nullptr, this);
        return m_scratch;
    }

    DriverIo::StdinLines m_lines;
    // QPointer turns null when its object is deleted, by whatever route; the checks in run rely on
    // this.
    QPointer<Utils::DaemonProxyIPC> m_channel;
    QPointer<DnsKeeper> m_keeper;
    QPointer<DnsKeeper> m_scratch;
};

} // namespace

int main(int argc, char** argv)
{
    // The clock starts before anything can be printed, and the log handler is set before the
    // application object exists, so messages from Qt's own start go through it as well.
    DriverIo::clock().start();
    qInstallMessageHandler(DriverIo::logHandler);
    QCoreApplication app(argc, argv);
    // Qt needs the type registered by name to carry it through queued calls between threads.
    qRegisterMetaType<Vaxo::VaxoProcess::State>();
    // Declared after the application object, so it is destroyed before it.
    Driver driver;
    // Tells the process at the other end that the driver is set up and commands can follow.
    print("ready", "");
    return app.exec();
}
