/*
 * Builds the main window around the QML view and steers how it is shown, hidden and closed. A
 * close or exit request runs through exitApplication, which either emits quitRequest at once or
 * starts a short timer that brings up the confirmation dialog; accepting the dialog emits the same
 * signal. m_connected, kept from the tunnel's state, decides whether to ask. m_quitting is never
 * cleared once set: from then on close events are accepted and requests to come to the front are
 * ignored.
 */
#include "app/mainwindow.h"

#include "app/application.h"
#include "app/restoreeventpoll.h"
#include "app/trayicon.h"
#include "platform/single_instance.h"
#include "vaxo/settings.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>

namespace Vaxon {

namespace {

// X11 activates a window asynchronously: the window manager (or the server) answers with a
// focus change a moment later. Only a window still inactive after this long was refused.
constexpr int kActivationGraceMs = 250;

} // namespace

MainWindow::MainWindow(TrayIcon* trayIcon, const QmlApp::NamedObjects& objects, QWidget* parent)
    : QMainWindow(parent), m_trayIcon(trayIcon)
{
    buildForm();

    qDebug() << "MainWindow: initialize QML view";
    m_qmlApp = new QmlApp(objects, windowHandle());
    // QMainWindow owns its central widget, so this call gives up the placeholder from buildForm
    // for deletion, and its layout with it. Both form pointers are cleared so that nothing reaches
    // them afterwards.
    setCentralWidget(m_qmlApp->widget());
    m_form->centralWidget = nullptr;
    m_form->horizontalLayout = nullptr;

    startRestorePoll();

    if (m_trayIcon)
        m_trayIcon->setMainWindow(this);

    connect(m_qmlApp, &QmlApp::acceptedExit, this, &MainWindow::onConfirmExitDialogAccepted);

    m_confirmationTimer = new QTimer(this);
    m_confirmationTimer->setSingleShot(true);
    connect(m_confirmationTimer, &QTimer::timeout, this, &MainWindow::onDelayConfirmExitDialogShow);
}

MainWindow::~MainWindow()
{
    // The poll is created without a parent, so it is deleted by hand; it is still null when
    // startRestorePoll gave up early.
    delete m_restorePoll;
    // The pages go before the controller they read.
    delete m_qmlApp;
    delete m_form;
    qDebug() << "MainWindow: Object deleted";
}

void MainWindow::buildForm()
{
    m_form = new Form;
    setObjectName(QStringLiteral("MainWindow"));
    resize(500, 650);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setSizePolicy(policy);
    // Equal minimum and maximum widths pin the width at 500 while the height may vary up to 800,
    // until fitToScreen fixes both.
    setMinimumSize(500, 0);
    setMaximumSize(500, 800);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_form->centralWidget = new QWidget(this);
    m_form->centralWidget->setObjectName(QStringLiteral("centralWidget"));
    m_form->centralWidget->setSizePolicy(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred));
    m_form->horizontalLayout = new QHBoxLayout(m_form->centralWidget);
    m_form->horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_form->horizontalLayout->setSpacing(6);
    m_form->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_form->centralWidget);
    setWindowTitle(tr("VAXO"));
}

void MainWindow::startRestorePoll()
{
    qDebug() << "MainWindow: Register power events";
    const auto path = platform::restoreSocketPath();
    if (!path) {
        qWarning() << "MainWindow: No private runtime folder; a second start cannot raise this window";
        return;
    }
    auto listener = std::make_unique<platform::RestoreListener>(*path);
    int error = 0;
    // On failure the unique_ptr frees the listener on return and m_restorePoll stays null; the
    // window works on without the poll.
    if (!listener->create(error)) {
        qWarning().noquote() << QStringLiteral("MainWindow: Cannot create the restore event %1, error %2")
                                        .arg(QString::fromStdString(*path))
                                        .arg(error);
        return;
    }
    m_restorePoll = new RestoreEventPoll(std::move(listener));
    // Connected before start(), so that no request can be signalled before the window listens.
    connect(m_restorePoll, &RestoreEventPoll::showOnTop, this, [this] {
        qDebug() << "MainWindow: Another start of the program asks for this window";
        showOnTop();
    });
    m_restorePoll->start();
}

void MainWindow::readCredentials()
{
    m_qmlApp->readFromKeychainStorage();
}

void MainWindow::showMinimizedIfNeeded()
{
    // A window not shown yet is only marked minimised. Shown minimised, X11 writes its hidden
    // state onto the window before mapping it; only a window manager ever takes that back, so
    // without one the toolkit reads the window as minimised again after it was shown normally.
    if (isVisible())
        showMinimized();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
    const Vaxo::Settings* settings = Application::instance() ? Application::instance()->settings() : nullptr;
    if (isMinimized() && settings != nullptr && settings->runClientInTray())
        hide();
}

void MainWindow::fitToScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Without a screen the preferred height stands in, which makes the test below false and keeps
    // the current size.
    const int available = screens.isEmpty() ? m_preferredHeight : screens.first()->availableGeometry().height();
    if (available < m_preferredHeight)
        setFixedSize(width(), available + height() - frameGeometry().height());
    else
        setFixedSize(size());
}

void MainWindow::showOnTop()
{
    if (m_quitting)
        return;
    bringToFront();
}

void MainWindow::bringToFront()
{
    showNormal();
    activateWindow();
    raise();
    if (isActiveWindow()) {
        qDebug() << "MainWindow: shown on top";
        return;
    }
    QTimer::singleShot(kActivationGraceMs, this, [this] {
        // Hidden or minimised meanwhile (into the tray, say): that was asked for later.
        if (m_quitting || !isVisible() || isMinimized())
            return;
        if (isActiveWindow()) {
            qDebug() << "MainWindow: shown on top";
            return;
        }
        qDebug() << "MainWindow: force to show on top";
        const Qt::WindowFlags flags = windowFlags();
        // Changing the window flags hides the window, so each change is followed by showNormal().
        // The first pair lifts it above the others; the second restores the saved flags, so it
        // does not stay on top for good.
        setWindowFlags(flags | Qt::WindowStaysOnTopHint);
        showNormal();
        setWindowFlags(flags);
        showNormal();
    });
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        const Vaxo::Settings* settings = Application::instance() ? Application::instance()->settings() : nullptr;
        if (settings != nullptr && settings->runClientInTray())
            hide();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_quitting) {
        event->accept();
        return;
    }
    exitApplication();
    // exitApplication sets m_quitting before it returns when no question is needed, and the close
    // goes through. With a tunnel up it has only started the timer, so the close is refused and
    // the window stays to carry the dialog.
    if (!m_quitting)
        event->ignore();
}

void MainWindow::exitApplication()
{
    if (m_exitWithoutConfirmation || !m_connected) {
        // Set before the signal, so that a close event raised by a receiver is accepted instead of
        // starting another exit.
        m_quitting = true;
        emit quitRequest();
        return;
    }
    qDebug() << "MainWindow: Start delay to show confirmation dialog";
    // Starting a running timer restarts it: two requests within 100 ms lead to one dialog.
    m_confirmationTimer->start(100);
}

void MainWindow::onDelayConfirmExitDialogShow()
{
    qDebug() << "MainWindow: Show confirmation dialog (by timer)";
    emit m_qmlApp->showExitDialog();
    bringToFront();
}

void MainWindow::onConfirmExitDialogAccepted()
{
    qDebug() << "MainWindow: OnConfirmExitDialogAccepted";
    m_quitting = true;
    emit quitRequest();
}

void MainWindow::exitWithoutConfirmation()
{
    if (m_quitting) {
        qDebug() << "MainWindow: Exit handler (system quit / user request) already in progress";
        return;
    }
    qDebug() << "MainWindow: Exit handler (system quit / user request),  started";
    // Makes exitApplication take its immediate branch even while connected.
    m_exitWithoutConfirmation = true;
    exitApplication();
}

void MainWindow::requestToQuitApp()
{
    exitWithoutConfirmation();
}

void MainWindow::commitData(QSessionManager&)
{
    endSession();
}

void MainWindow::endSession()
{
    qDebug() << "MainWindow: Commit data";
    exitWithoutConfirmation();
}

void MainWindow::onAboutToQuit()
{
    // A pending question must not pop up during shutdown. The signal below is sent without looking
    // at m_quitting, so receivers can get quitRequest a second time after an earlier exit.
    m_confirmationTimer->stop();
    m_quitting = true;
    m_exitWithoutConfirmation = true;
    emit quitRequest();
}

void MainWindow::onVaxoStateChanged(Vaxo::VaxoProcess::State state)
{
    // Only Connected calls for a question; in any other state the window closes at once.
    m_connected = state == Vaxo::VaxoProcess::Connected;
}

} // namespace Vaxon
