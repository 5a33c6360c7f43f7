#pragma once

#include "vaxo/vaxoprocess.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace Vaxon {

// The client's system-tray icon: its picture follows the tunnel state and the kill switch, its
// menu offers connect or disconnect, show, lifting a fired kill switch and quit, and it shows the
// notifications and the tool tip the application computes. It never connects by itself: the
// menu's verbs leave through `action` and the main page carries them out. GUI thread only.
//
// On Linux the toolkit shows the icon through a StatusNotifier host (the menu then travels over
// D-Bus) or an XEmbed tray; with neither the icon is not visible and notifications are dropped.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // The window the Show and Quit entries and a click on the icon act on. A template so that the
    // window class (`MainWindow`) needs no header here: it offers the slots `showOnTop` and
    // `exitApplication` and the method `showMinimizedIfNeeded`.
    template <class Window>
    void setMainWindow(Window* window);

    void requestConnect(bool manually);
    void requestDisconnect();
    void requestReconnect();

    void updateIcon(Vaxo::VaxoProcess::State state);
    void setShutWallFired(bool fired);
    void setToolTip(const QString& text);
    void showMessage(const QString& title, const QString& text);
    void setVisible(bool visible);
    void disableMenu();

    // Whether the icon is really shown: the toolkit reports a shown icon as visible also when
    // the desktop has no tray to show it in.
    bool isVisible() const;
    QSystemTrayIcon* systemTrayIcon() const { return m_trayIcon; }
    QMenu* menu() const { return m_menu.get(); }

signals:
    void enable(bool enabled);
    void action(QString action, QString data);
    void disableShutWallAction();

public slots:
    void onVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void onSettingsShutWallStateChanged(bool enabled);
    void setPossibleConnect(bool possible);

private slots:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

private:
    QAction* createEntry(const QString& text);
    bool isUsable(const QAction* entry) const;
    void replaceMenuEntry(QAction* entry, QAction* replacement);
    void showOrRemoveShutWallEntry();

    QSystemTrayIcon* m_trayIcon = nullptr;
    QAction* m_disconnectAction = nullptr;
    QAction* m_connectAction = nullptr;
    QAction* m_showAction = nullptr;
    QAction* m_disableShutWallAction = nullptr;
    QAction* m_separator = nullptr;
    QAction* m_quitAction = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QWidget> m_mainWindow;
    std::function<void()> m_showWindowOnTop;
    std::function<void()> m_minimizeWindow;
    bool m_shutWallEnabled = false;
    bool m_shutWallFired = false;
};

template <class Window>
void TrayIcon::setMainWindow(Window* window)
{
    m_mainWindow = window;
    // The window is the connections' context, so they end with it; the click handlers run only
    // while `m_mainWindow` still points to it.
    connect(m_showAction, &QAction::triggered, window, [this, window] {
        if (isUsable(m_showAction))
            window->showOnTop();
    });
    connect(m_quitAction, &QAction::triggered, window, [this, window] {
        if (isUsable(m_quitAction))
            window->exitApplication();
    });
    m_showWindowOnTop = [window] { window->showOnTop(); };
    m_minimizeWindow = [window] { window->showMinimizedIfNeeded(); };
}

} // namespace Vaxon
