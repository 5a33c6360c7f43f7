import QtQuick 2.11
import QtQuick.Controls 2.3
import QtQuick.Window 2.11
import VAXO 1.0

// The root of the pages: the login page, or the tabbed main view with its notification strips;
// the popups; and the answers to what the tunnel driver, the kill switch, the tray icon and the
// controller report.
Item {
    id: mainWindow

    // The connection state the views follow (VaxoTypes.State).
    property var vpnState: VaxoTypes.Stopped
    property bool wasConnection: false
    property bool disconnectButtonClicked: false
    property bool reconnectionByVpnReconnectButton: false
    property bool logoutAfterDisconnect: false

    signal globalMouseAreaClicked()

    // The driver's state words. "networkerror", "networkrestored" and "pingfail" are events the
    // driver reports beside its state, which they do not change: taken for the state they would
    // leave a running tunnel without its view until the next real change.
    function toNativeState(stateWord) {
        switch (stateWord) {
        case "started":
            vpnState = VaxoTypes.Started
            break
        case "stopped":
        case "error":
            vpnState = VaxoTypes.Stopped
            break
        case "connected":
            vpnState = VaxoTypes.Connected
            break
        case "reconnecting":
            vpnState = VaxoTypes.Reconnecting
            processPage.setReconnectionState()
            break
        case "disconnecting":
            vpnState = VaxoTypes.Disconnecting
            // Also when the tunnel goes down by itself: the page would show the last step of
            // the attempt that built it.
            if (processPage.connectionProcess !== 0)
                processPage.setDisconnectionState()
            break
        case "prepare":
            vpnState = VaxoTypes.Prepare
            processPage.progressValue = 15
            break
        case "networkerror":
            return VaxoTypes.NetworkError
        case "networkrestored":
            return VaxoTypes.NetworkRestored
        case "pingfail":
            return VaxoTypes.PingFail
        }
        return vpnState
    }

    function connectToVpn(manually) {
        errorPopup.close()
        disconnectButtonClicked = false
        processPage.setConnectionState()
        qmlApp.connectToVpn(manually)
    }

    function disconnectFromVpn(forReconnection) {
        processPage.setDisconnectionState()
        qmlApp.disconnectFromVpn(forReconnection)
    }

    function disconnectButtonHandler() {
        disconnectButtonClicked = true
        disconnectFromVpn(false)
    }

    // With no tunnel there is nothing to renew; the mark would otherwise wait for the next stop
    // and start a connection nobody asked for.
    function reconnectButtonHandler() {
        if (vpnState === VaxoTypes.Stopped)
            return
        reconnectionByVpnReconnectButton = true
        disconnectFromVpn(true)
    }

    function logout() {
        logoutAfterDisconnect = false
        loginPage.visible = true
        tabWidget.selectIndex(0)
        qmlApp.logout()
    }

    onVpnStateChanged: {
        if (vpnState === VaxoTypes.Connected) {
            wasConnection = true
            reconnectionByVpnReconnectButton = false
            if (clientSettings.verboseConnectionMessage)
                connectedPopup.showPopup()
        } else if (vpnState === VaxoTypes.Stopped) {
            if (logoutAfterDisconnect) {
                logout()
                return
            }
            if (wasConnection) {
                if (reconnectionByVpnReconnectButton) {
                    connectToVpn(true)
                    qmlApp.processRegularEvents()
                } else if (disconnectButtonClicked && qmlApp.canShowConnectionFeedbackPopup()) {
                    votingPopup.open()
                    qmlApp.processRegularEvents()
                }
            }
            qmlApp.startIddleTimer()
            reconnectionByVpnReconnectButton = false
        }
    }

    QtObject {
        id: d

        // A connection the tray asked for before the first pings: made once they are in.
        property bool trayConnectWaiting: false
        property bool trayConnectManually: false
        // The kill switch's own "close_popup" closes the popup after a deactivation it made.
        property bool shutwallClosedByController: false

        // The name the service goes by, a value of the deployment.
        readonly property string serviceName: qmlApp.serviceName()

        // The tabs' pages each come from a file of their own; one that a build lacks leaves
        // its tab empty rather than the whole window.
        function pageComponent(file) {
            var component = Qt.createComponent(file)
            return component.status === Component.Ready ? component : null
        }

        function trayConnect(manually) {
            if (qmlApp.delayedConnection) {
                trayConnectWaiting = true
                trayConnectManually = manually
                return
            }
            mainWindow.connectToVpn(manually)
        }

        function isSafeLink(link) {
            return /^https?:\/\//i.test(link)
        }
    }

    // The pages draw on white whatever the window clears to.
    Rectangle {
        anchors.fill: parent
        z: -2
        color: UI.backgroundColor
    }

    LoginPage {
        id: loginPage
        objectName: "loginPage"
        width: parent.width
        height: parent.height
        onLoginAccepted: loginPage.visible = false
    }

    Column {
        id: mainViewColumn
        objectName: "mainViewColumn"

        property int topOffset: (maintenanceStrip.visible ? maintenanceStrip.height : 0)
                                + (serviceStrip.visible ? serviceStrip.height : 0) + tabWidget.height
        readonly property int pageHeight: height - topOffset

        anchors.fill: parent
        visible: !loginPage.visible

        Rectangle {
            id: maintenanceStrip
            objectName: "maintenanceStrip"
            width: parent.width
            height: 30
            color: UI.errorColor
            visible: qmlApp.maintenanceMode

            VaxoLabel {
                anchors.centerIn: parent
                width: parent.width - 20
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                color: "white"
                text: qsTr("%1 is experiencing issues. Limited functionality in client.").arg(d.serviceName)
            }
        }

        Rectangle {
            id: serviceStrip
            objectName: "serviceStrip"
            width: parent.width
            height: 30
            color: UI.errorColor
            visible: false

            VaxoLabel {
                anchors.centerIn: parent
                color: "white"
                text: qsTr("VAXO daemon is not running.")
            }
        }

        TabWidget {
            id: tabWidget
            objectName: "tabWidget"
            width: parent.width
        }

        Column {
            id: connectionColumn
            objectName: "connectionColumn"
            width: parent.width
            height: mainViewColumn.pageHeight
            visible: tabWidget.selectedIndex === 0
                     && (mainWindow.vpnState === VaxoTypes.Stopped || mainWindow.vpnState === VaxoTypes.Connected)
                     && !processPage.abortedState
                     && (subscriptionPopup.daysLeft !== 0 || subscriptionPopup.preciseMinsLeft > qmlApp.expireGapMins())

            FeatureWidget {
                id: featureWidget
                objectName: "featureWidget"
                width: parent.width
                topPadding: 20
            }

            VpnPage {
                id: vpnPage
                objectName: "vpnPage"
                width: parent.width
                height: connectionColumn.height - featureWidget.height
                visible: mainWindow.vpnState === VaxoTypes.Connected
                onDisconnectFromVpnClicked: mainWindow.disconnectButtonHandler()
                onReconnectToVpnClicked: mainWindow.reconnectButtonHandler()
            }

            LocationSelectionPage {
                id: serverSelectionPage
                objectName: "serverSelectionPage"
                width: parent.width
                visible: mainWindow.vpnState === VaxoTypes.Stopped
                onConnectToVpnClicked: mainWindow.connectToVpn(true)
                onWaitWgKeys: vpnInfoPopup.ignoreEvents = false
            }
        }

        Loader {
            id: statisticsPage
            objectName: "statisticsPage"
            width: parent.width
            height: mainViewColumn.pageHeight
            visible: tabWidget.selectedIndex === 1
            sourceComponent: d.pageComponent("StatisticsPage.qml")
        }

        Loader {
            id: supportPage
            objectName: "supportPage"
            width: parent.width
            height: mainViewColumn.pageHeight
            visible: tabWidget.selectedIndex === 2
            sourceComponent: d.pageComponent("SupportPage.qml")
        }

        Loader {
            id: settingsPage
            objectName: "settingsPage"
            width: parent.width
            height: mainViewColumn.pageHeight
            visible: tabWidget.selectedIndex === tabWidget.settingsIndex
            sourceComponent: d.pageComponent("SettingsPage.qml")

            Connections {
                target: settingsPage.item
                ignoreUnknownSignals: true

                function onLogout() {
                    tabWidget.setInitialState()
                    if (mainWindow.vpnState === VaxoTypes.Stopped) {
                        mainWindow.logout()
                        return
                    }
                    mainWindow.logoutAfterDisconnect = true
                    mainWindow.disconnectFromVpn(false)
                }

                function onWgRegenerationClick() {
                    vpnInfoPopup.ignoreEvents = false
                }
            }
        }

        RenewSubscriptionPage {
            id: renewSubscriptionPage
            objectName: "renewSubscriptionPage"
            width: parent.width
            height: mainViewColumn.pageHeight
            visible: tabWidget.selectedIndex === 0 && subscriptionPopup.daysLeft === 0
                     && subscriptionPopup.preciseMinsLeft <= qmlApp.expireGapMins()
            onButtonClicked: qmlApp.checkSubscription()
        }

        ProcessPage {
            id: processPage
            objectName: "processPage"
            width: parent.width
            height: mainViewColumn.pageHeight
            visible: tabWidget.selectedIndex === 0
                     && (abortedState || mainWindow.vpnState === VaxoTypes.Prepare
                         || mainWindow.vpnState === VaxoTypes.Started
                         || mainWindow.vpnState === VaxoTypes.Disconnecting
                         || mainWindow.vpnState === VaxoTypes.Reconnecting)
            onAbortConnection: mainWindow.disconnectFromVpn(true)
            onCancelConnection: mainWindow.disconnectFromVpn(false)
            onSupportFeedback: {
                qmlApp.removeShutWall()
                // For the support staff: the logs say the rest.
                qmlApp.supportFeedback("", "Connection attempt aborted", true)
                qmlApp.forceDisconnectIfDaemonIsStopped()
            }
            onGoBack: {
                qmlApp.forceDisconnectIfDaemonIsStopped()
                qmlApp.removeShutWall()
            }
        }
    }

    // --- Popups -------------------------------------------------------------------------------

    WarningPopup {
        id: errorPopup
        objectName: "errorPopup"

        property bool removeShutWall: false
        // What closing this message does besides: "" nothing, "logs" opens the log folder,
        // "ipv6" offers the help page as the second button.
        property string variant: ""

        function showMessage(title, description, variant) {
            errorPopup.title = title
            errorPopup.description = description
            errorPopup.variant = variant
            errorPopup.button2Text = variant === "ipv6" ? qsTr("Read FAQ") : ""
            errorPopup.open()
        }

        function clear() {
            if (removeShutWall) {
                qmlApp.removeShutWall()
                removeShutWall = false
            }
            button2Text = ""
            variant = ""
        }

        critical: true
        button1Text: qsTr("OK")
        onSecondaryButtonClicked: {
            if (variant !== "ipv6")
                return
            errorPopup.close()
            qmlApp.openUrl(qmlApp.localizedUrl("disableIpv6"))
        }
        onClosed: {
            if (variant === "logs")
                application.openLogsFolder()
            clear()
        }
    }

    WarningPopup {
        id: shutwallPopup
        objectName: "shutwallPopup"
        critical: true
        title: qsTr("Shutwall activated!")
        description: qsTr("Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.")
        button1Text: qsTr("Disable shutwall")
        button1Width: 200
        onAboutToHide: {
            if (!d.shutwallClosedByController)
                qmlApp.removeShutWall()
        }
    }

    WarningPopup {
        id: subscriptionPopup
        objectName: "subscriptionPopup"

        property int daysLeft: -1
        property int preciseMinsLeft: -1

        critical: false
        title: qsTr("Your subscription expires soon!")
        button1Text: qsTr("Later")
        button2Text: qsTr("Renew on website")
        button2Width: 200
        onSecondaryButtonClicked: {
            subscriptionPopup.close()
            qmlApp.openUrl(qmlApp.localizedUrl("pricing"))
        }
    }

    AutoClosePopup {
        id: connectedPopup
        objectName: "connectedPopup"
        title: qsTr("Success!")
        message: qsTr("You have been connected.")
        timeout: 3000
        onButtonClicked: console.log("ConnectedPopup: clicked")
    }

    VotingPopup {
        id: votingPopup
        objectName: "votingPopup"
        onButtonClicked: qmlApp.connectionFeedback(good, message)
    }

    ExitPopup {
        id: exitPopup
        objectName: "exitPopup"
        onButtonClicked: qmlApp.exitDialogResult(ok)
    }

    UpdatePopup {
        id: updatePopup
        objectName: "updatePopup"
        onButtonClicked: qmlApp.updateDialogResult(ok)
    }

    AutoClosePopup {
        id: supportMessagePopup
        objectName: "supportMessagePopup"

        function setSuccessState() {
            goodStatus = true
            title = qsTr("Thank you for your message!")
            message = qsTr("We will get back to you shortly! We usually respond to support requests within 24 hours.")
            buttonText = qsTr("Awesome!")
        }

        function setFailedState() {
            goodStatus = false
            title = qsTr("Message wasn't sent")
            message = qsTr("Check your Internet connection and try again.")
            buttonText = qsTr("OK")
        }

        timeout: 7000
        description: qsTr("This message closes automatically in seven seconds")
        descriptionLabelVisible: true
    }

    WarningPopup {
        id: vpnInfoPopup
        objectName: "vpnInfoPopup"

        property bool ignoreEvents: false
        // Milliseconds since the epoch until which a closed message is not shown again.
        property double ignoreEventsTime: 0

        critical: false
        title: qsTr("VPN Info")
        button1Text: qsTr("Ok")
        button1Width: 200
        button2Text: qsTr("Retry")
        button2Width: 200
        textFormat: Text.PlainText
        onSecondaryButtonClicked: qmlApp.vpnInfoRetry()
        // The text comes from outside: only web links leave the program.
        onLinkActivated: {
            if (d.isSafeLink(link))
                qmlApp.openUrl(link)
        }
        onClosed: {
            ignoreEvents = true
            ignoreEventsTime = Date.now() + 60000
        }
    }

    // --- What the engine reports --------------------------------------------------------------

    Connections {
        target: vaxo

        function onStateChanged(value) {
            var state = mainWindow.toNativeState(value)
            if (state === VaxoTypes.Connected && value === "connected")
                qmlApp.onConnectedToVpn()
        }

        function onMonitorLogChanged(signalName) {
            switch (signalName) {
            case "management_auth":
                processPage.progressValue = 30
                break
            case "management_get_config":
                processPage.progressValue = 60
                break
            case "management_assign_ip":
                processPage.progressValue = 99
                break
            case "auth_error":
                errorPopup.showMessage(qsTr("Connection failed"),
                                       qsTr("Either your subscription to VAXO has expired or our system believes you have %1 connected devices.")
                                       .arg(qmlApp.allowedDevices), "")
                break
            case "fatal_error":
            case "init_error":
                errorPopup.showMessage(qsTr("Connection failed"),
                                       qsTr("The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support."),
                                       "logs")
                break
            case "buffer_error":
                errorPopup.showMessage(qsTr("Connection broken"),
                                       qsTr("The connection to VAXO has been interrupted."), "")
                break
            case "inet6_error":
                errorPopup.showMessage(qsTr("IPv6 error"),
                                       qsTr("Failed to assign an IPv6 address to you. Enable IPv6 on your computer or disable the assignment on VAXO's website."),
                                       "ipv6")
                break
            default:
                console.log("### onMonitorLogChanged: UNKNOWN SIGNAL")
            }
        }
    }

    Connections {
        target: shutWall

        function onShutwallState(state) {
            if (state === "shutwallactive") {
                if (clientSettings.shutWall)
                    shutwallPopup.open()
            } else if (state === "close_popup") {
                d.shutwallClosedByController = true
                shutwallPopup.close()
                d.shutwallClosedByController = false
            }
        }
    }

    Connections {
        target: trayIcon

        function onEnable(enabled) {
            console.log("### trayicon, onEnable: " + enabled)
        }

        function onAction(action, data) {
            if (action === "connect")
                d.trayConnect(data === "manually")
            else if (action === "disconnect")
                mainWindow.disconnectFromVpn(false)
            else if (action === "reconnect")
                mainWindow.reconnectButtonHandler()
            else
                console.log("### trayicon, UNHANDLED ACTION: " + action)
        }
    }

    Connections {
        target: qmlApp

        function onDelayedConnectionChanged() {
            if (!d.trayConnectWaiting || qmlApp.delayedConnection)
                return
            d.trayConnectWaiting = false
            mainWindow.connectToVpn(d.trayConnectManually)
        }

        function onSubscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring) {
            subscriptionPopup.daysLeft = daysLeft
            subscriptionPopup.preciseMinsLeft = preciseMinsLeft
            // Run out: the renewal page takes the connection view's place instead.
            if (daysLeft === 0 && preciseMinsLeft <= qmlApp.expireGapMins())
                return
            if (!recurring && daysLeft <= 7) {
                subscriptionPopup.description = qsTr("Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.", "", daysLeft)
                subscriptionPopup.open()
            }
        }

        function onDaemonStateChanged(ready) {
            serviceStrip.visible = !ready
        }

        function onWireGuardNeedReconnection() {
            mainWindow.reconnectButtonHandler()
        }

        function onConnectionMessageSent(success, networkErrorCode) {
            console.log("VotingPopup: message sent, success: " + success)
        }

        function onShowExitDialog() {
            exitPopup.open()
        }

        function onShowUpdateDialog(newVersion) {
            updatePopup.version = newVersion
            updatePopup.open()
        }

        function onSupportMessageSent(success, networkErrorCode) {
            if (success)
                supportMessagePopup.setSuccessState()
            else
                supportMessagePopup.setFailedState()
            supportMessagePopup.showPopup()
        }

        function onShowVPNInfo(info) {
            if (!clientSettings.wireguardUse)
                return
            if (vpnInfoPopup.ignoreEvents && Date.now() <= vpnInfoPopup.ignoreEventsTime)
                return
            vpnInfoPopup.ignoreEvents = false
            vpnInfoPopup.textFormat = /<[a-z\/!][^>]*>/i.test(info) ? Text.RichText : Text.PlainText
            vpnInfoPopup.description = info
            vpnInfoPopup.open()
        }
    }

    // Behind everything: a press no control takes closes the open drop-down lists.
    MouseArea {
        id: globalMouseArea
        objectName: "globalMouseArea"
        z: -1
        anchors.fill: parent
        onPressed: {
            mainWindow.globalMouseAreaClicked()
            mouse.accepted = false
        }
    }
}
