// Drives Settings and UserSettings from standard input (secrets never travel on the command
// line), one command per line; answers and log lines go to standard output.
//
//   settings-new [notray]      construct Settings (the tray is reported present unless "notray")
//   settings-delete            destroy it (its destructor saves)
//   get <property>             a property of Settings; also "priv", "ipv6", "cipher", "auto",
//                              "manual", "country", "strongest", "loaded"
//   set <property> <value>     setProperty with the text value
//   keypair <priv> <pub>       setWireguardKeyPair ("-" stands for the empty text)
//   keyinfo <id> <ipv4> <ipv6> <seconds>
//   save                       Settings::save
//   user-new | user-delete     construct / destroy UserSettings
//   user-get                   "user [<text>] dirty <bool>"
//   user-set <text>            UserSettings::setUser with the rest of the line
//   abort                      end at once, no destructor runs (a crash or a kill)
//   appdata                    the application-data folder
// After each command every signal Settings emitted is printed as "signal <name> <args>"
// (the private key's signal without its argument).
#include "vaxo/settings.h"
#include "vaxo/usersettings.h"

#include "utils/utils.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QVariant>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Vaxon::Vaxo;

namespace {

void print(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void logHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    print(QStringLiteral("log ") + QString(message).replace(QLatin1Char('\n'), QLatin1String("\\n")));
}

QString dash(const QString& word)
{
    return word == QLatin1String("-") ? QString() : word;
}

QString text(const QVariant& value)
{
    if (value.type() == QVariant::DateTime)
        return QString::number(value.toDateTime().toSecsSinceEpoch());
    if (value.type() == QVariant::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// Spies on every signal of one Settings object.
class SettingsSpy {
public:
    explicit SettingsSpy(Settings* settings)
    {
        const QMetaObject* meta = settings->metaObject();
        for (int i = Settings::staticMetaObject.methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(std::make_unique<QSignalSpy>(settings, method));
        }
    }
    void print()
    {
        for (auto& spy : m_spies) {
            const QString name = QString::fromLatin1(spy->signal()).section(QLatin1Char('('), 0, 0);
            for (const QList<QVariant>& args : *spy) {
                QStringList words;
                if (name != QLatin1String("wireguardPrivChanged"))
                    for (const QVariant& arg : args)
                        words << text(arg);
                ::print(QStringLiteral("signal %1 %2").arg(name, words.join(QLatin1Char(' '))).trimmed());
            }
            spy->clear();
        }
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(logHandler);
    std::unique_ptr<Settings> settings;
    std::unique_ptr<UserSettings> user;
    std::unique_ptr<SettingsSpy> spy;

    std::string raw;
    while (std::getline(std::cin, raw)) {
        const QString line = QString::fromStdString(raw);
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString arg1 = line.section(QLatin1Char(' '), 1, 1);
        const QString arg2 = line.section(QLatin1Char(' '), 2, 2);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("settings-new")) {
            const bool tray = arg1 != QLatin1String("notray");
            spy.reset();
            settings.reset();
            settings = std::make_unique<Settings>([tray] { return tray; });
            spy = std::make_unique<SettingsSpy>(settings.get());
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("settings-delete")) {
            spy.reset();
            settings.reset();
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("get")) {
            QString value;
            if (arg1 == QLatin1String("priv"))
                value = settings->wireguardPrivKey();
            else if (arg1 == QLatin1String("ipv6"))
                value = settings->wireguardIPv6();
            else if (arg1 == QLatin1String("cipher"))
                value = settings->encryptionName();
            else if (arg1 == QLatin1String("auto"))
                value = text(settings->isAutoLocation());
            else if (arg1 == QLatin1String("manual"))
                value = text(settings->isManualLocation());
            else if (arg1 == QLatin1String("country"))
                value = text(settings->isCountryLocation());
            else if (arg1 == QLatin1String("strongest"))
                value = text(settings->isStrongestEncryption());
            else if (arg1 == QLatin1String("loaded"))
                value = text(settings->isLoaded());
            else
                value = text(settings->property(arg1.toLatin1().constData()));
            print(QStringLiteral("value [%1]").arg(value));
        } else if (word == QLatin1String("set")) {
            const bool done = settings->setProperty(arg1.toLatin1().constData(), QVariant(dash(rest.section(' ', 1))));
            print(done ? QStringLiteral("ok") : QStringLiteral("refused"));
        } else if (word == QLatin1String("keypair")) {
            settings->setWireguardKeyPair(dash(arg1), dash(arg2));
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("keyinfo")) {
            settings->setWireguardKeyPairInfo(arg1.toUInt(), dash(arg2), dash(line.section(' ', 3, 3)),
                                              line.section(' ', 4, 4).toLongLong());
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("save")) {
            settings->save();
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("user-new")) {
            user.reset();
            user = std::make_unique<UserSettings>();
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("user-delete")) {
            user.reset();
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("user-get")) {
            print(QStringLiteral("user [%1] dirty %2").arg(user->user(), text(user->isDirty())));
        } else if (word == QLatin1String("user-set")) {
            user->setUser(rest);
            print(QStringLiteral("ok"));
        } else if (word == QLatin1String("appdata")) {
            print(QStringLiteral("value [%1]").arg(Vaxon::Utils::appDataLocation()));
        } else if (word == QLatin1String("abort")) {
            std::fflush(stdout);
            ::_exit(0);
        } else {
            print(QStringLiteral("unknown ") + word);
        }
        if (spy)
            spy->print();
    }
    return 0;
}
