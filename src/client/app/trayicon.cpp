/*
 * Builds the tray icon and its menu, and changes both as the tunnel state and the kill switch
 * change. Menu clicks and the request methods end in signals, while clicks on the icon raise or
 * minimize the main window. The entries are made once and then moved in and out of the menu. Two
 * flags, kill switch enabled and kill switch fired, are shared by the menu and icon code, so they
 * are set before either is refreshed.
 */
#include "app/trayicon.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>

// The icons live in a static library: its resource is registered only when asked for by name.
static void initTrayIconResources()
{
    // This function stands outside the namespace because the macro declares a global function and
    // does not work inside one.
    Q_INIT_RESOURCE(tray_icons);
}

namespace Vaxon {

using State = Vaxo::VaxoProcess::State;

namespace {

QString iconFile(const QString& name)
{
    return QStringLiteral(":/icons/%1/tray-%2%3.png").arg(QStringLiteral("win"), name, QString());
}

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
{
    initTrayIconResources();

    m_disconnectAction = createEntry(tr("&Disconnect"));
    m_connectAction = createEntry(tr("&Connect"));
    m_showAction = createEntry(tr("&Show"));
    m_disableShutWallAction = createEntry(tr("&Disable shutwall"));
    // Besides dividing the menu, this is the anchor before which the lift entry is inserted.
    m_separator = new QAction(this);
    m_separator->setSeparator(true);
    m_quitAction = createEntry(tr("&Quit"));

    connect(m_disconnectAction, &QAction::triggered, this, [this] {
        if (isUsable(m_disconnectAction))
            emit action(QStringLiteral("disconnect"), QString());
    });
    connect(m_connectAction, &QAction::triggered, this, [this] {
        if (isUsable(m_connectAction))
            emit action(QStringLiteral("connect"), QStringLiteral("manually"));
    });
    connect(m_disableShutWallAction, &QAction::triggered, this, [this] {
        if (isUsable(m_disableShutWallAction))
            emit disableShutWallAction();
    });

    // The lift entry joins only once a fired kill switch is known.
    m_menu->addAction(m_connectAction);
    m_menu->addAction(m_showAction);
    m_menu->addAction(m_separator);
    m_menu->addAction(m_quitAction);

    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_menu.get());
    // The icon gets its picture before it is shown, since Qt warns about a visible tray icon
    // without one.
    updateIcon(State::Stopped);
    m_trayIcon->setVisible(true);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &TrayIcon::onActivated);
    updateIcon(State::Stopped);
}

TrayIcon::~TrayIcon()
{
    // The toolkit's tray icon exports the menu; it goes first so it never serves a deleted one.
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

QAction* TrayIcon::createEntry(const QString& text)
{
    // The entry belongs to this object and not to the menu, so removing it from the menu does not
    // delete it and it can be put back.
    return new QAction(text, this);
}

bool TrayIcon::isUsable(const QAction* entry) const
{
    // A tray host on D-Bus may send a click for an entry that is disabled (a menu it showed
    // before), and the toolkit triggers the entry all the same.
    return m_menu->isEnabled() && entry->isEnabled();
}

void TrayIcon::requestConnect(bool manually)
{
    // The second argument tells a connect the user asked for from one the program asked for, which
    // carries an empty text.
    emit action(QStringLiteral("connect"), manually ? QStringLiteral("manually") : QString());
}

void TrayIcon::requestDisconnect()
{
    emit action(QStringLiteral("disconnect"), QString());
}

void TrayIcon::requestReconnect()
{
    emit action(QStringLiteral("reconnect"), QString());
}

// Leaves the replacement in the menu and the entry out of it, whatever the menu held before.
// Repeating the call changes nothing, so several states in a row may ask for the same entry.
void TrayIcon::replaceMenuEntry(QAction* entry, QAction* replacement)
{
    const QList<QAction*> entries = m_menu->actions();
    if (entries.contains(entry)) {
        // Inserting before removing keeps the position, as the old entry marks the place.
        m_menu->insertAction(entry, replacement);
        m_menu->removeAction(entry);
    } else if (!entries.contains(replacement)) {
        // Neither entry is there after a state that removed both, such as Disconnecting; the
        // replacement then goes back to its place above Show.
        m_menu->insertAction(m_showAction, replacement);
    }
}

void TrayIcon::showOrRemoveShutWallEntry()
{
    if (m_shutWallFired && m_shutWallEnabled) {
        // Inserting only when absent keeps the entry where it is when a flag is set again.
        if (!m_menu->actions().contains(m_disableShutWallAction))
            m_menu->insertAction(m_separator, m_disableShutWallAction);
    } else {
        m_menu->removeAction(m_disableShutWallAction);
    }
}

void TrayIcon::onVaxoStateChanged(State state)
{
    // A tunnel that is up ends the fired state, so a later stop shows the plain disconnected icon
    // and no lift entry.
    if (state == State::Connected)
        m_shutWallFired = false;

    switch (state) {
    case State::Started:
    case State::Connected:
    case State::Reconnecting:
    case State::Prepare:
        replaceMenuEntry(m_connectAction, m_disconnectAction);
        m_trayIcon->setContextMenu(m_menu.get());
        // The fired flag is kept here unless the tunnel is connected, so the entry returns if the
        // attempt ends in Stopped or Error.
        m_menu->removeAction(m_disableShutWallAction);
        break;
    case State::Stopped:
    case State::Error:
        replaceMenuEntry(m_disconnectAction, m_connectAction);
        m_trayIcon->setContextMenu(m_menu.get());
        if (m_shutWallFired && m_shutWallEnabled && !m_menu->actions().contains(m_disableShutWallAction))
            m_menu->insertAction(m_separator, m_disableShutWallAction);
        break;
    case State::Disconnecting:
    case State::NetworkError:
    case State::NetworkRestored:
    case State::PingFail:
        // In these passing states neither verb is offered; the next state outside this group puts
        // the right one back.
        m_menu->removeAction(m_disconnectAction);
        m_menu->removeAction(m_connectAction);
        m_menu->removeAction(m_disableShutWallAction);
        m_trayIcon->setContextMenu(m_menu.get());
        break;
    default:
        break;
    }
    updateIcon(state);
}

void TrayIcon::onSettingsShutWallStateChanged(bool enabled)
{
    m_shutWallEnabled = enabled;
    showOrRemoveShutWallEntry();
}

void TrayIcon::setShutWallFired(bool fired)
{
    // The flag must be stored first, because both calls below read it.
    m_shutWallFired = fired;
    showOrRemoveShutWallEntry();
    updateIcon(fired ? State::Error : State::Stopped);
}

void TrayIcon::updateIcon(State state)
{
    QString name;
    switch (state) {
    case State::Started:
    case State::Reconnecting:
    case State::Prepare:
        name = QStringLiteral("connecting");
        break;
    case State::Connected:
        name = QStringLiteral("connected");
        break;
    case State::Disconnecting:
        name = QStringLiteral("disconnecting");
        break;
    case State::Error:
        name = QStringLiteral("shutwall");
        break;
    default:
        // Stopped lands here along with the network states, so a fired kill switch stays visible
        // after the tunnel has stopped.
        name = m_shutWallFired ? QStringLiteral("shutwall") : QStringLiteral("disconnected");
        break;
    }
    m_trayIcon->setIcon(QIcon(iconFile(name)));
}

void TrayIcon::setPossibleConnect(bool possible)
{
    // Once disableMenu has run, the menu's own state keeps this from bringing the entry back to
    // life.
    m_connectAction->setEnabled(possible && m_menu->isEnabled());
}

void TrayIcon::setToolTip(const QString& text)
{
    m_trayIcon->setToolTip(text);
}

void TrayIcon::showMessage(const QString& title, const QString& text)
{
    // Without a visible tray the message is dropped, not queued. The last argument is the display
    // time, 10 seconds.
    if (isVisible())
        m_trayIcon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

void TrayIcon::setVisible(bool visible)
{
    m_trayIcon->setVisible(visible);
}

bool TrayIcon::isVisible() const
{
    return m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::disableMenu()
{
    // The menu's state is also what isUsable and setPossibleConnect test, and nothing in this
    // class enables it again.
    m_menu->setEnabled(false);
    // A tray host on D-Bus is sent the entries, not the menu's state: each entry shows it.
    for (QAction* entry : {m_disconnectAction, m_connectAction, m_showAction, m_disableShutWallAction, m_quitAction})
        entry->setEnabled(false);
}

void TrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // The pointer is null before setMainWindow and after the window is gone. The two handlers
        // below are then empty or hold a dangling pointer, so they must not be called.
        if (!m_mainWindow)
            return;
        // A click toggles: a window on show is minimized, a hidden or minimized one is brought up.
        if (m_mainWindow->isVisible() && !m_mainWindow->isMinimized())
            m_minimizeWindow();
        else
            m_showWindowOnTop();
        break;
    case QSystemTrayIcon::Context:
        if (m_menu->isVisible())
            m_menu->popup(QCursor::pos());
        else
            m_menu->hide();
        break;
    default:
        break;
    }
}

} // namespace Vaxon
