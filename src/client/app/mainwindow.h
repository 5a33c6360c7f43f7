#pragma once

#include "app/qmlapp.h"
#include "vaxo/vaxoprocess.h"

#include <QMainWindow>
#include <QPointer>

class QHBoxLayout;
class QSessionManager;
class QTimer;

namespace Vaxon {

class RestoreEventPoll;
class TrayIcon;

// The program's only window. Its whole content is the pages' view; it decides how the program
// ends when the user closes it (with a question while a tunnel is up), hides itself in the tray
// when minimised, and comes to the front when a second start of the program asks for it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kPreferredHeight = 650;

    // `trayIcon` may be null (tests of the window alone).
    MainWindow(TrayIcon* trayIcon, const QmlApp::NamedObjects& objects, QWidget* parent = nullptr);
    ~MainWindow() override;

    QmlApp* qmlApp() const { return m_qmlApp; }
    void readCredentials();
    void showMinimizedIfNeeded();
    void fitToScreen();
    // The desktop session ends: what commitData does, for an end that no session manager
    // announces (a signal).
    void endSession();

signals:
    void quitRequest();

public slots:
    void showOnTop();
    void exitApplication();
    void onVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void requestToQuitApp();
    void commitData(QSessionManager& manager);
    void onAboutToQuit();
    void onConfirmExitDialogAccepted();
    void onDelayConfirmExitDialogShow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Form {
        QWidget* centralWidget = nullptr;
        QHBoxLayout* horizontalLayout = nullptr;
    };

    void buildForm();
    void startRestorePoll();
    void bringToFront();
    void exitWithoutConfirmation();

    QTimer* m_confirmationTimer = nullptr;
    const int m_preferredHeight = kPreferredHeight;
    QmlApp* m_qmlApp = nullptr;
    QPointer<TrayIcon> m_trayIcon;
    Form* m_form = nullptr;
    bool m_connected = false;
    bool m_quitting = false;
    bool m_exitWithoutConfirmation = false;
    RestoreEventPoll* m_restorePoll = nullptr;
};

} // namespace Vaxon
