// Hosts a TrayIcon wired as the application wires it (a real VaxoProcess and Settings, a small
// window standing in for the main window) and drives it from standard input, one command a
// line. Each command is answered by "ok <command>" once it has run; what the tray icon and the
// window do in between is printed as it happens:
//   signal action <verb> <detail>      TrayIcon::action ("-" for an empty detail)
//   signal disableShutWallAction       TrayIcon::disableShutWallAction
//   window showOnTop | exitApplication | showMinimizedIfNeeded
//
//   state <n>                  VaxoProcess::nativeStateChanged with state n
//   stop-forced                what the kill-switch controller's forced stop does to the tray
//   fired <0|1>                TrayIcon::setShutWallFired
//   shutwall <0|1>             Settings::setShutWall (reaches the tray through its signal)
//   possible <0|1>             TrayIcon::setPossibleConnect
//   request <connect|connect-manually|disconnect|reconnect>
//   tooltip <text>             TrayIcon::setToolTip ("\n" in the text stands for a line break)
//   message <title>|<text>     TrayIcon::showMessage
//   visible <0|1>              TrayIcon::setVisible
//   disable-menu               TrayIcon::disableMenu
//   window <show|hide|minimize>
//   status                     "status tray-available <b> visible <b> in-tray <b> window-visible <b>
//                              window-minimized <b> run-in-tray <b>"
//   menu                       the menu as the program holds it: "menu <entry>;<entry>..." where an
//                              entry is its text, "-" for a separator, with " (disabled)" when so
//   icon                       "icon <r> <g> <b>": the colour of the shown icon's upper middle
//   sync-bus                   one call on the session bus to the notification service and back,
//                              so everything the program sent there before has arrived
//   quit
#include "app/trayicon.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include "driver/driver_io.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

using Vaxon::TrayIcon;
using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::VaxoProcess;

namespace {

void print(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QString word(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Stands in for the main window: the calls the tray icon makes on it, acted out as the main
// window does (shown on top; minimised, and hidden when the tray setting is on).
class DriverWindow : public QWidget {
    Q_OBJECT
public:
    explicit DriverWindow(Settings* settings)
        : m_settings(settings)
    {
        resize(200, 100);
    }

public slots:
    void showOnTop()
    {
        print(QStringLiteral("window showOnTop"));
        showNormal();
        raise();
        activateWindow();
    }
    void exitApplication() { print(QStringLiteral("window exitApplication")); }

public:
    void showMinimizedIfNeeded()
    {
        print(QStringLiteral("window showMinimizedIfNeeded"));
        showMinimized();
        if (isMinimized() && m_settings->runClientInTray())
            hide();
    }

private:
    Settings* m_settings;
};

class Driver : public QObject {
    Q_OBJECT
public:
    Driver()
        : m_vaxo(&m_settings)
        , m_window(&m_settings)
        , m_lines([this](const QString& line) { run(line); })
    {
        m_tray = new TrayIcon(this);
        // The application's wiring of the tray icon.
        connect(m_tray, &TrayIcon::disableShutWallAction, this,
                [] { print(QStringLiteral("signal disableShutWallAction")); });
        connect(&m_vaxo, &VaxoProcess::nativeStateChanged, m_tray, &TrayIcon::onVaxoStateChanged);
        connect(&m_settings, &Settings::shutWallChanged, m_tray, &TrayIcon::onSettingsShutWallStateChanged);
        m_tray->onSettingsShutWallStateChanged(m_settings.shutWall());
        m_tray->setMainWindow(&m_window);
        m_tray->setPossibleConnect(false);

        connect(m_tray, &TrayIcon::action, this, [](const QString& verb, const QString& detail) {
            print(QStringLiteral("signal action %1 %2").arg(verb, detail.isEmpty() ? QStringLiteral("-") : detail));
        });
    }

private:
    void run(const QString& line)
    {
        const int blank = line.indexOf(QLatin1Char(' '));
        const QString command = line.left(blank < 0 ? line.size() : blank);
        const QString rest = blank < 0 ? QString() : line.mid(blank + 1);
        const bool on = rest == QLatin1String("1");

        if (command == QLatin1String("state")) {
            emit m_vaxo.nativeStateChanged(VaxoProcess::State(rest.toInt()));
        } else if (command == QLatin1String("stop-forced")) {
            m_tray->onVaxoStateChanged(VaxoProcess::Stopped);
        } else if (command == QLatin1String("fired")) {
            m_tray->setShutWallFired(on);
        } else if (command == QLatin1String("shutwall")) {
            m_settings.setShutWall(on);
        } else if (command == QLatin1String("possible")) {
            m_tray->setPossibleConnect(on);
        } else if (command == QLatin1String("request")) {
            if (rest == QLatin1String("connect"))
                m_tray->requestConnect(false);
            else if (rest == QLatin1String("connect-manually"))
                m_tray->requestConnect(true);
            else if (rest == QLatin1String("disconnect"))
                m_tray->requestDisconnect();
            else if (rest == QLatin1String("reconnect"))
                m_tray->requestReconnect();
        } else if (command == QLatin1String("tooltip")) {
            m_tray->setToolTip(QString(rest).replace(QLatin1String("\\n"), QLatin1String("\n")));
        } else if (command == QLatin1String("message")) {
            const int bar = rest.indexOf(QLatin1Char('|'));
            m_tray->showMessage(rest.left(bar), rest.mid(bar + 1));
        } else if (command == QLatin1String("visible")) {
            m_tray->setVisible(on);
        } else if (command == QLatin1String("disable-menu")) {
            m_tray->disableMenu();
        } else if (command == QLatin1String("window")) {
            if (rest == QLatin1String("show"))
                m_window.showNormal();
            else if (rest == QLatin1String("hide"))
                m_window.hide();
            else if (rest == QLatin1String("minimize"))
                m_window.showMinimized();
        } else if (command == QLatin1String("status")) {
            print(QStringLiteral("status tray-available %1 visible %2 in-tray %3 window-visible %4 window-minimized %5 "
                                 "run-in-tray %6")
                      .arg(word(QSystemTrayIcon::isSystemTrayAvailable()),
                           word(m_tray->systemTrayIcon()->isVisible()), word(m_tray->isVisible()),
                           word(m_window.isVisible()), word(m_window.isMinimized()),
                           word(m_settings.runClientInTray())));
        } else if (command == QLatin1String("menu")) {
            QStringList entries;
            for (QAction* entry : m_tray->menu()->actions()) {
                QString text = entry->isSeparator() ? QStringLiteral("-") : entry->text();
                if (!entry->isEnabled() || !m_tray->menu()->isEnabled())
                    text += QStringLiteral(" (disabled)");
                entries << text;
            }
            print(QStringLiteral("menu ") + entries.join(QLatin1Char(';')));
        } else if (command == QLatin1String("icon")) {
            const QImage image = m_tray->systemTrayIcon()->icon().pixmap(64, 64).toImage();
            const QColor colour = image.pixelColor(image.width() / 2, int(image.height() * 0.22));
            print(QStringLiteral("icon %1 %2 %3").arg(colour.red()).arg(colour.green()).arg(colour.blue()));
        } else if (command == QLatin1String("sync-bus")) {
            const QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
            const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
            print(QStringLiteral("synced %1").arg(reply.type() == QDBusMessage::ReplyMessage ? "reply" : "error"));
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        } else {
            print(QStringLiteral("unknown command ") + command);
        }
        print(QStringLiteral("ok ") + line);
    }

    Settings m_settings;
    VaxoProcess m_vaxo;
    DriverWindow m_window;
    TrayIcon* m_tray = nullptr;
    DriverIo::StdinLines m_lines;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Vaxo"));
    app.setQuitOnLastWindowClosed(false);
    Driver driver;
    print(QStringLiteral("ready"));
    return app.exec();
}

#include "tray_driver.moc"
