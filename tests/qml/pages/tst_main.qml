import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "../support/Fakes.js" as Fakes
import "../support/Screenshots.js" as Screenshots

// The root page as the controller shows it: the login page, the tabs, the views that follow
// the tunnel, the popups and the answers to the engine's signals.
Item {
    id: root
    width: 500
    height: 650

    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        id: testCase
        name: "MainPage"
        when: windowShown

        property var mainComponent: null

        function initTestCase() {
            messageLog.start()
            mainComponent = Qt.createComponent("qrc:/qml/main.qml")
            verify(mainComponent.status === Component.Ready, mainComponent.errorString())
        }

        function init() {
            messageLog.clear()
            Fakes.resetAll()
            Fakes.fillLocationModels()
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function createMain(loggedIn) {
            var main = createTemporaryObject(mainComponent, root, { width: root.width, height: root.height })
            verify(main)
            if (loggedIn !== false)
                part(main, "loginPage").loginAccepted("anna", "pw")
            // Rows and columns place their items before the next frame; clicks need them placed.
            waitForRendering(main)
            return main
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function logged(line) {
            verify(messageLog.contains(line), "log line '" + line + "' in:\n" + messageLog.lines().join("\n"))
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, root, { target: target, signalName: signalName })
        }

        // Which of the connection tab's views show.
        function shownViews(main) {
            var shown = []
            var views = { location: "serverSelectionPage", vpn: "vpnPage", process: "processPage",
                          renewal: "renewSubscriptionPage" }
            for (var name in views) {
                if (part(main, views[name]).visible)
                    shown.push(name)
            }
            return shown.join(",")
        }

        function popup(main, name) {
            var item = findChild(main, name)
            verify(item, name)
            return item
        }

        // Whether a popup shows; one never made does not.
        function shown(main, name) {
            var item = findChild(main, name)
            return item !== null && item.visible
        }

        function popupPart(popupItem, name) {
            var item = findChild(popupItem.contentItem, name)
            verify(item, name)
            return item
        }

        function drive(words) {
            for (var i = 0; i < words.length; ++i)
                vaxo.stateChanged(words[i])
        }

        function closeAllPopups(main) {
            var names = ["errorPopup", "shutwallPopup", "subscriptionPopup", "connectedPopup", "votingPopup",
                         "exitPopup", "updatePopup", "supportMessagePopup", "vpnInfoPopup"]
            for (var i = 0; i < names.length; ++i) {
                var item = findChild(main, names[i])
                if (item)
                    item.close()
            }
        }

        // --- Login and navigation -----------------------------------------------------------

        function test_theLoginPageComesFirst() {
            var main = createMain(false)
            compare(part(main, "loginPage").visible, true)
            compare(part(main, "mainViewColumn").visible, false)
            part(main, "editUsername").text = "anna"
            part(main, "editPassword").text = "pw"
            mouseClick(part(main, "btnSignIn"))
            compare(qmlApp.callsOf("login")[0].args, ["anna", "pw"])
            qmlApp.loginFinished(true, 0)
            compare(part(main, "loginPage").visible, false)
            compare(part(main, "mainViewColumn").visible, true)
            compare(part(main, "tabWidget").selectedIndex, 0)
            compare(shownViews(main), "location")
        }

        function test_tabs_data() {
            return [
                { tag: "Statistics", tab: "tabStatistics", index: 1, page: "statisticsPage", file: "StatisticsPage.qml" },
                { tag: "Support", tab: "tabSupport", index: 2, page: "supportPage", file: "SupportPage.qml" },
                { tag: "Settings", tab: "btnSettings", index: 3, page: "settingsPage", file: "SettingsPage.qml" }
            ]
        }

        function test_tabs(data) {
            var main = createMain()
            var tabs = part(main, "tabWidget")
            compare(part(main, "tabConnection").selectedItem, true)
            mouseClick(part(main, data.tab))
            compare(tabs.selectedIndex, data.index)
            compare(part(main, "connectionColumn").visible, false)
            var page = part(main, data.page)
            compare(page.visible, true)
            if (data.index < 3)
                compare(part(main, data.tab).selectedItem, true)
            if (data.index === 3) {
                // The tabs fold away under the settings page; the button leads back.
                tryCompare(part(main, "tabStrip"), "width", 0)
                compare(tabs.openSettings, true)
                mouseClick(part(main, "btnSettings"))
                tryCompare(part(main, "tabStrip"), "width", root.width - 50)
            } else {
                mouseClick(part(main, "tabConnection"))
            }
            compare(tabs.selectedIndex, 0)
            compare(page.visible, false)
            compare(shownViews(main), "location")
            if (Qt.createComponent("qrc:/qml/" + data.file).status !== Component.Ready)
                skip(data.file + " is not part of this build")
            verify(page.item)
        }

        // A tab's page is made the first time it shows, and kept. Made after the account's
        // answers, it shows them as a page made at the start would.
        function test_aPageIsMadeWhenFirstShown() {
            qmlApp.answers = { emailForSupportMessage: "anna@example.org", userName: "anna" }
            var main = createMain()
            var pages = ["statisticsPage", "supportPage", "settingsPage"]
            for (var i = 0; i < pages.length; ++i)
                compare(part(main, pages[i]).item, null, pages[i])
            qmlApp.loginFinished(true, 0)
            qmlApp.subscriptionDaysLeft(12, 0, true)
            // Selected behind the login page, the tab's page is not shown yet.
            var loggedOut = createMain(false)
            mouseClick(part(main, "tabSupport"))
            part(loggedOut, "tabWidget").selectIndex(1)
            compare(part(loggedOut, "statisticsPage").item, null)

            var support = part(main, "supportPage").item
            verify(support)
            compare(part(support, "emailField").text, "anna@example.org")
            compare(part(support, "subscriptionLabel").text, "Subscription: 12 days")
            compare(part(support, "formColumn").emailIsOK, true)
            mouseClick(part(main, "btnSettings"))
            var settings = part(main, "settingsPage").item
            verify(settings)
            compare(part(settings, "userInfoLabel").text, "Username: anna ")
            compare(part(settings, "subscriptionInfoLabel").text, "Subscription: 12 days")
            compare(part(main, "statisticsPage").item, null)
            // Kept: back on the tab, the same page with what was typed into it.
            part(support, "emailField").text = "bo@example.org"
            mouseClick(part(main, "btnSettings"))
            compare(part(main, "supportPage").visible, true)
            compare(part(main, "supportPage").item, support)
            compare(part(support, "emailField").text, "bo@example.org")
        }

        // The side bar of a settings page made as it first shows still opens with its animation.
        function test_theSettingsBarOpensOnTheFirstShow() {
            var main = createMain()
            mouseClick(part(main, "btnSettings"))
            var bar = part(part(main, "settingsPage").item, "panelSettings")
            verify(bar.height < part(main, "settingsPage").height)
            tryCompare(bar, "height", part(main, "settingsPage").height)
        }

        function test_settingsButtonReturnsToTheTabBefore() {
            var main = createMain()
            var tabs = part(main, "tabWidget")
            mouseClick(part(main, "tabSupport"))
            mouseClick(part(main, "btnSettings"))
            compare(tabs.selectedIndex, 3)
            compare(tabs.prevIndex, 2)
            compare(part(main, "settingsPage").visible, true)
            tryCompare(part(main, "tabStrip"), "width", 0)
            Screenshots.save(this, root, "main-settings-open")
            mouseClick(part(main, "btnSettings"))
            compare(tabs.selectedIndex, 2)
            compare(tabs.openSettings, false)
        }

        // --- The views follow the tunnel ----------------------------------------------------

        function test_viewsFollowTheState_data() {
            return [
                { tag: "stopped", words: ["stopped"], views: "location", state: VaxoTypes.Stopped },
                { tag: "prepare", words: ["prepare"], views: "process", state: VaxoTypes.Prepare },
                { tag: "started", words: ["prepare", "started"], views: "process", state: VaxoTypes.Started },
                { tag: "connected", words: ["started", "connected"], views: "vpn", state: VaxoTypes.Connected },
                { tag: "disconnecting", words: ["connected", "disconnecting"], views: "process", state: VaxoTypes.Disconnecting },
                { tag: "reconnecting", words: ["connected", "reconnecting"], views: "process", state: VaxoTypes.Reconnecting },
                { tag: "error shows the disconnected view", words: ["started", "error"], views: "location", state: VaxoTypes.Stopped },
                { tag: "an unknown word changes nothing", words: ["connected", "exiting"], views: "vpn", state: VaxoTypes.Connected },
                // Events beside the state: the view stays.
                { tag: "network error while connected", words: ["connected", "networkerror"], views: "vpn", state: VaxoTypes.Connected },
                { tag: "network restored", words: ["connected", "networkerror", "networkrestored"], views: "vpn", state: VaxoTypes.Connected },
                { tag: "ping failure while reconnecting", words: ["reconnecting", "pingfail"], views: "process", state: VaxoTypes.Reconnecting }
            ]
        }

        function test_viewsFollowTheState(data) {
            var main = createMain()
            drive(data.words)
            compare(main.vpnState, data.state)
            compare(shownViews(main), data.views)
            compare(part(main, "featureItem1").statusIndex, data.state === VaxoTypes.Connected ? 1 : 0)
        }

        function test_viewsStayOnTheConnectionTab() {
            var main = createMain()
            mouseClick(part(main, "tabStatistics"))
            drive(["prepare"])
            compare(part(main, "processPage").visible, false)
            mouseClick(part(main, "tabConnection"))
            compare(part(main, "processPage").visible, true)
        }

        // The Done-when road: Connect, the progress page through the engine's steps, connected.
        function test_connectGoesThroughTheProgressPage() {
            clientSettings.verboseConnectionMessage = true
            qmlApp.serverName = "se-sto-01"
            qmlApp.protocolName = "UDP"
            qmlApp.addonName = "No add-on"
            qmlApp.countryFlagSource = "qrc:/resources/flags/se.png"
            var main = createMain()
            mouseClick(part(main, "btnConnect"))
            compare(qmlApp.callsOf("connectToVpn").length, 1)
            compare(qmlApp.callsOf("connectToVpn")[0].args, [true])
            // The attempt counts in minutes and seconds, which arms the abort.
            compare(qmlApp.callsOf("startCounterTimer")[0].args, [true])
            var processPage = part(main, "processPage")
            vaxo.stateChanged("prepare")
            compare(shownViews(main), "process")
            compare(processPage.progressValue, 15)
            compare(part(main, "messageLabel").text, "Connecting...")
            vaxo.stateChanged("started")
            var steps = [["management_auth", 30], ["management_get_config", 60], ["management_assign_ip", 99]]
            for (var i = 0; i < steps.length; ++i) {
                vaxo.monitorLogChanged(steps[i][0])
                compare(processPage.progressValue, steps[i][1])
            }
            compare(shownViews(main), "process")
            compare(qmlApp.callsOf("onConnectedToVpn").length, 0)
            vaxo.stateChanged("connected")
            compare(shownViews(main), "vpn")
            compare(qmlApp.callsOf("onConnectedToVpn").length, 1)
            compare(part(main, "locationAndProtoLabel").text, "se-sto-01 (UDP)")
            compare(popup(main, "connectedPopup").visible, true)
            compare(popupPart(popup(main, "connectedPopup"), "autoCloseTitle").text, "Success!")
            compare(popupPart(popup(main, "connectedPopup"), "autoCloseMessage").text, "You have been connected.")
            compare(popup(main, "connectedPopup").timeout, 3000)
            mouseClick(popupPart(popup(main, "connectedPopup"), "btnAutoClose"))
            tryCompare(popup(main, "connectedPopup"), "visible", false)
            logged("ConnectedPopup: clicked")
        }

        function test_connectedPopupOnlyWhenVerbose() {
            clientSettings.verboseConnectionMessage = false
            var main = createMain()
            drive(["prepare", "started", "connected"])
            compare(shown(main, "connectedPopup"), false)
        }

        // --- Disconnecting and what follows ------------------------------------------------

        function test_afterTheStop_data() {
            return [
                { tag: "disconnect, vote due", button: "btnDisconnect", canShow: true, vote: true, regular: 1, connects: 0, asked: 1 },
                { tag: "disconnect, no vote due", button: "btnDisconnect", canShow: false, vote: false, regular: 0, connects: 0, asked: 1 },
                { tag: "reconnect", button: "btnReconnect", canShow: true, vote: false, regular: 1, connects: 1, asked: 0 },
                { tag: "the tunnel ended by itself", button: "", canShow: true, vote: false, regular: 0, connects: 0, asked: 0 }
            ]
        }

        function test_afterTheStop(data) {
            var main = createMain()
            drive(["prepare", "started", "connected"])
            qmlApp.answers = { canShowConnectionFeedbackPopup: data.canShow }
            qmlApp.clearCalls()
            if (data.button !== "") {
                mouseClick(part(main, data.button))
                compare(qmlApp.callsOf("disconnectFromVpn")[0].args, [data.button === "btnReconnect"])
                vaxo.stateChanged("disconnecting")
                compare(shownViews(main), "process")
                compare(part(main, "messageLabel").text, "Disconnecting...")
            }
            vaxo.stateChanged("stopped")
            compare(qmlApp.callsOf("canShowConnectionFeedbackPopup").length, data.asked)
            compare(shown(main, "votingPopup"), data.vote)
            compare(qmlApp.callsOf("processRegularEvents").length, data.regular)
            compare(qmlApp.callsOf("startIddleTimer").length, 1)
            compare(qmlApp.callsOf("connectToVpn").length, data.connects)
            if (data.connects)
                compare(qmlApp.callsOf("connectToVpn")[0].args, [true])
            compare(main.reconnectionByVpnReconnectButton, false)
        }

        // A tunnel that goes down by itself: the progress page names what happens, not the last
        // step of the attempt that built the tunnel.
        function test_aDisconnectNobodyAskedForReadsDisconnecting() {
            var main = createMain()
            main.connectToVpn(true)
            drive(["prepare", "started"])
            vaxo.monitorLogChanged("management_assign_ip")
            drive(["connected"])
            qmlApp.clearCalls()
            drive(["disconnecting"])
            compare(shownViews(main), "process")
            compare(part(main, "messageLabel").text, "Disconnecting...")
            compare(part(main, "progressBar").realValue, 0)
            compare(qmlApp.callsOf("stopCounterTimer").length, 1)
            compare(qmlApp.callsOf("disconnectFromVpn").length, 0)
        }

        function test_vote() {
            var main = createMain()
            drive(["connected"])
            qmlApp.answers = { canShowConnectionFeedbackPopup: true }
            mouseClick(part(main, "btnDisconnect"))
            drive(["disconnecting", "stopped"])
            var vote = popup(main, "votingPopup")
            tryCompare(vote, "opened", true)
            Screenshots.save(this, root, "main-vote")
            mouseClick(popupPart(vote, "voteGoodButton"))
            compare(qmlApp.callsOf("connectionFeedback")[0].args, [true, ""])
            qmlApp.connectionMessageSent(true, 0)
            logged("VotingPopup: message sent, success: true")
        }

        function test_logoutAfterTheDisconnect() {
            var main = createMain()
            drive(["connected"])
            mouseClick(part(main, "tabSupport"))
            main.logoutAfterDisconnect = true
            main.disconnectFromVpn(false)
            qmlApp.clearCalls()
            drive(["disconnecting", "stopped"])
            compare(qmlApp.callsOf("logout").length, 1)
            compare(main.logoutAfterDisconnect, false)
            compare(part(main, "loginPage").visible, true)
            compare(part(main, "tabWidget").selectedIndex, 0)
            compare(qmlApp.callsOf("startIddleTimer").length, 0)
        }

        function test_settingsPageLogout_data() {
            return [ { tag: "stopped", words: [], now: 1 }, { tag: "connected", words: ["connected"], now: 0 } ]
        }

        function test_settingsPageLogout(data) {
            var main = createMain()
            var settings = part(main, "settingsPage")
            drive(data.words)
            mouseClick(part(main, "btnSettings"))
            if (!settings.item)
                skip("SettingsPage.qml is not part of this build")
            settings.item.logout()
            compare(part(main, "tabWidget").selectedIndex, 0)
            compare(qmlApp.callsOf("logout").length, data.now)
            if (!data.now) {
                compare(main.logoutAfterDisconnect, true)
                drive(["disconnecting", "stopped"])
                compare(qmlApp.callsOf("logout").length, 1)
            }
        }

        // --- Engine messages ---------------------------------------------------------------

        // A popup is made the first time it is to show, and kept from then on.
        function test_aPopupIsMadeWhenFirstShown() {
            var main = createMain()
            var names = ["errorPopup", "shutwallPopup", "subscriptionPopup", "connectedPopup", "votingPopup",
                         "exitPopup", "updatePopup", "supportMessagePopup", "vpnInfoPopup"]
            for (var i = 0; i < names.length; ++i)
                compare(findChild(main, names[i]), null, names[i])
            vaxo.monitorLogChanged("buffer_error")
            var errorPopup = popup(main, "errorPopup")
            tryCompare(errorPopup, "opened", true)
            for (i = 1; i < names.length; ++i)
                compare(findChild(main, names[i]), null, names[i])
            keyClick(Qt.Key_Escape)
            tryCompare(errorPopup, "visible", false)
            vaxo.monitorLogChanged("buffer_error")
            compare(popup(main, "errorPopup"), errorPopup)
            tryCompare(errorPopup, "opened", true)
            compare(messageLog.lines().filter(function (line) { return line.indexOf("qrc:/qml/") >= 0 }), [])
        }

        function test_engineMessages_data() {
            return [
                { tag: "auth_error", title: "Connection failed",
                  text: "Either your subscription to VAXO has expired or our system believes you have 5 connected devices.", second: "" },
                { tag: "fatal_error", title: "Connection failed",
                  text: "The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.", second: "", logs: true },
                { tag: "init_error", title: "Connection failed",
                  text: "The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.", second: "", logs: true },
                { tag: "buffer_error", title: "Connection broken", text: "The connection to VAXO has been interrupted.", second: "" },
                { tag: "inet6_error", title: "IPv6 error",
                  text: "Failed to assign an IPv6 address to you. Enable IPv6 on your computer or disable the assignment on VAXO's website.", second: "Read FAQ" }
            ]
        }

        function test_engineMessages(data) {
            qmlApp.allowedDevices = 5
            var main = createMain()
            vaxo.monitorLogChanged(data.tag)
            var errorPopup = popup(main, "errorPopup")
            tryCompare(errorPopup, "opened", true)
            compare(errorPopup.critical, true)
            compare(popupPart(errorPopup, "warningTitle").text, data.title)
            compare(popupPart(errorPopup, "warningDescription").text, data.text)
            compare(popupPart(errorPopup, "btnWarningButton1").text, "OK")
            compare(popupPart(errorPopup, "btnWarningButton2").visible, data.second !== "")
            compare(errorPopup.button2Text, data.second)
            Screenshots.save(this, root, "main-error-" + data.tag)
            mouseClick(popupPart(errorPopup, "btnWarningButton1"))
            tryCompare(errorPopup, "visible", false)
            compare(application.callsOf("openLogsFolder").length, data.logs ? 1 : 0)
            compare(errorPopup.button2Text, "")
        }

        function test_readFaqOpensTheHelpPage() {
            var main = createMain()
            vaxo.monitorLogChanged("inet6_error")
            var errorPopup = popup(main, "errorPopup")
            tryCompare(errorPopup, "opened", true)
            mouseClick(popupPart(errorPopup, "btnWarningButton2"))
            tryCompare(errorPopup, "visible", false)
            compare(qmlApp.callsOf("openUrl")[0].args, ["https://example.invalid/disableIpv6"])
            compare(errorPopup.button2Text, "")
            // The next message of another kind has one button.
            vaxo.monitorLogChanged("buffer_error")
            tryCompare(errorPopup, "opened", true)
            compare(popupPart(errorPopup, "btnWarningButton2").visible, false)
        }

        function test_theFatalMessageOpensTheLogsOnceHoweverClosed() {
            var main = createMain()
            vaxo.monitorLogChanged("fatal_error")
            var errorPopup = popup(main, "errorPopup")
            tryCompare(errorPopup, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(errorPopup, "visible", false)
            compare(application.callsOf("openLogsFolder").length, 1)
            vaxo.monitorLogChanged("buffer_error")
            tryCompare(errorPopup, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(errorPopup, "visible", false)
            compare(application.callsOf("openLogsFolder").length, 1)
        }

        function test_aNewAttemptClosesTheErrorMessage() {
            var main = createMain()
            vaxo.monitorLogChanged("buffer_error")
            tryCompare(popup(main, "errorPopup"), "opened", true)
            main.connectToVpn(true)
            tryCompare(popup(main, "errorPopup"), "visible", false)
        }

        function test_unknownEngineCodeOnlyLogs() {
            var main = createMain()
            vaxo.monitorLogChanged("management_hold")
            logged("### onMonitorLogChanged: UNKNOWN SIGNAL")
            compare(shown(main, "errorPopup"), false)
        }

        // --- Progress page -----------------------------------------------------------------

        function test_abortedAttempt() {
            var main = createMain()
            main.connectToVpn(true)
            drive(["prepare", "started"])
            qmlApp.counterTimerTakeLonger(false)
            compare(part(main, "takingLongerLabel").visible, true)
            qmlApp.clearCalls()
            qmlApp.counterTimerTakeLonger(true)
            compare(qmlApp.callsOf("disconnectFromVpn")[0].args, [true])
            drive(["disconnecting", "stopped"])
            // The aborted page stays until the user goes back.
            compare(shownViews(main), "process")
            compare(part(main, "abortedColumn").visible, true)
            compare(part(main, "connectionColumn").visible, false)
            Screenshots.save(this, root, "main-aborted")
            mouseClick(part(main, "btnSendToSupport"))
            compare(qmlApp.callsOf("removeShutWall").length, 1)
            compare(qmlApp.callsOf("supportFeedback")[0].args, ["", "Connection attempt aborted", true])
            compare(qmlApp.callsOf("forceDisconnectIfDaemonIsStopped").length, 1)
            mouseClick(part(main, "btnGoBack"))
            compare(qmlApp.callsOf("forceDisconnectIfDaemonIsStopped").length, 2)
            compare(qmlApp.callsOf("removeShutWall").length, 2)
            compare(shownViews(main), "location")
        }

        function test_cancelAttempt() {
            var main = createMain()
            mouseClick(part(main, "btnConnect"))
            drive(["prepare"])
            qmlApp.clearCalls()
            mouseClick(part(main, "btnCancelConnection"))
            compare(qmlApp.callsOf("disconnectFromVpn")[0].args, [false])
            compare(part(main, "messageLabel").text, "Disconnecting...")
        }

        // --- Tray, kill switch, controller signals -----------------------------------------

        function test_trayActions_data() {
            return [
                { tag: "connect by hand", action: "connect", data: "manually", state: [], call: "connectToVpn", args: [true] },
                { tag: "connect by itself", action: "connect", data: "", state: [], call: "connectToVpn", args: [false] },
                { tag: "disconnect", action: "disconnect", data: "", state: ["connected"], call: "disconnectFromVpn", args: [false] },
                { tag: "reconnect", action: "reconnect", data: "", state: ["connected"], call: "disconnectFromVpn", args: [true] }
            ]
        }

        function test_trayActions(data) {
            var main = createMain()
            drive(data.state)
            trayIcon.action(data.action, data.data)
            compare(qmlApp.callsOf(data.call).length, 1)
            compare(qmlApp.callsOf(data.call)[0].args, data.args)
            if (data.action === "disconnect") {
                drive(["stopped"])
                compare(qmlApp.callsOf("connectToVpn").length, 0)
            }
            if (data.action === "reconnect") {
                drive(["disconnecting", "stopped"])
                compare(qmlApp.callsOf("connectToVpn").length, 1)
            }
        }

        // Before the first pings there is no best server: the tray's request waits for them.
        function test_trayConnectWaitsForThePings() {
            qmlApp.delayedConnection = true
            var main = createMain()
            trayIcon.action("connect", "")
            compare(qmlApp.callsOf("connectToVpn").length, 0)
            qmlApp.delayedConnection = false
            compare(qmlApp.callsOf("connectToVpn").length, 1)
            compare(qmlApp.callsOf("connectToVpn")[0].args, [false])
            qmlApp.delayedConnection = true
            qmlApp.delayedConnection = false
            compare(qmlApp.callsOf("connectToVpn").length, 1)
        }

        function test_trayLogs() {
            var main = createMain()
            trayIcon.enable(true)
            logged("### trayicon, onEnable: true")
            trayIcon.action("quit", "")
            logged("### trayicon, UNHANDLED ACTION: quit")
            compare(qmlApp.calls.filter(function (c) { return c.name.indexOf("nnect") >= 0 }).length, 0)
        }

        // With no tunnel a reconnection request has nothing to renew, and must not leave a
        // mark that turns the user's next disconnect into a reconnection.
        function test_reconnectWithoutATunnel() {
            var main = createMain()
            qmlApp.wireGuardNeedReconnection()
            compare(qmlApp.callsOf("disconnectFromVpn").length, 0)
            compare(main.reconnectionByVpnReconnectButton, false)
            drive(["prepare", "started", "connected"])
            mouseClick(part(main, "btnDisconnect"))
            drive(["disconnecting", "stopped"])
            compare(qmlApp.callsOf("connectToVpn").length, 0)
        }

        function test_wireGuardNeedsAReconnection() {
            var main = createMain()
            drive(["connected"])
            qmlApp.wireGuardNeedReconnection()
            compare(qmlApp.callsOf("disconnectFromVpn")[0].args, [true])
            drive(["disconnecting", "stopped"])
            compare(qmlApp.callsOf("connectToVpn").length, 1)
        }

        function test_killSwitchPopup_data() {
            return [ { tag: "kill switch on", setting: true }, { tag: "kill switch off", setting: false } ]
        }

        function test_killSwitchPopup(data) {
            clientSettings.shutWall = data.setting
            var main = createMain()
            shutWall.shutwallState("shutwallactive")
            compare(shown(main, "shutwallPopup"), data.setting)
            if (!data.setting)
                return
            var shutwallPopup = popup(main, "shutwallPopup")
            tryCompare(shutwallPopup, "opened", true)
            compare(popupPart(shutwallPopup, "warningTitle").text, "Shutwall activated!")
            compare(popupPart(shutwallPopup, "warningDescription").text,
                    "Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.")
            compare(popupPart(shutwallPopup, "btnWarningButton1").text, "Disable shutwall")
            compare(popupPart(shutwallPopup, "btnWarningButton1").width, 200)
            Screenshots.save(this, root, "main-shutwall")
            mouseClick(popupPart(shutwallPopup, "btnWarningButton1"))
            tryCompare(shutwallPopup, "visible", false)
            compare(qmlApp.callsOf("removeShutWall").length, 1)
        }

        function test_killSwitchClosesItsOwnPopup() {
            var main = createMain()
            shutWall.shutwallState("shutwallactive")
            var shutwallPopup = popup(main, "shutwallPopup")
            tryCompare(shutwallPopup, "opened", true)
            shutWall.shutwallState("close_popup")
            tryCompare(shutwallPopup, "visible", false)
            // The kill switch was lifted already; no second request.
            compare(qmlApp.callsOf("removeShutWall").length, 0)
        }

        function test_subscription_data() {
            return [
                { tag: "7 days left", days: 7, mins: 0, recurring: false, popup: true, views: "location" },
                { tag: "8 days left", days: 8, mins: 0, recurring: false, popup: false, views: "location" },
                { tag: "recurring", days: 2, mins: 0, recurring: true, popup: false, views: "location" },
                { tag: "0 days and 11 minutes", days: 0, mins: 11, recurring: false, popup: true, views: "location" },
                { tag: "0 days and 10 minutes", days: 0, mins: 10, recurring: false, popup: false, views: "renewal" },
                { tag: "run out", days: 0, mins: 0, recurring: true, popup: false, views: "renewal" }
            ]
        }

        function test_subscription(data) {
            var main = createMain()
            qmlApp.subscriptionDaysLeft(data.days, data.mins, data.recurring)
            compare(shown(main, "subscriptionPopup"), data.popup)
            compare(shownViews(main), data.views)
            compare(part(main, "connectionColumn").visible, data.views === "location")
            if (data.popup) {
                var subscriptionPopup = popup(main, "subscriptionPopup")
                compare(subscriptionPopup.daysLeft, data.days)
                compare(subscriptionPopup.preciseMinsLeft, data.mins)
                tryCompare(subscriptionPopup, "opened", true)
                compare(subscriptionPopup.critical, false)
                compare(popupPart(subscriptionPopup, "warningTitle").text, "Your subscription expires soon!")
                compare(popupPart(subscriptionPopup, "warningDescription").text,
                        "Your subscription expires in " + data.days + " days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.")
                compare(popupPart(subscriptionPopup, "btnWarningButton1").text, "Later")
                compare(popupPart(subscriptionPopup, "btnWarningButton2").text, "Renew on website")
                if (data.days === 7)
                    Screenshots.save(this, root, "main-subscription-popup")
            }
            if (data.views === "renewal" && !data.recurring)
                Screenshots.save(this, root, "main-renewal")
        }

        function test_subscriptionButtons() {
            var main = createMain()
            qmlApp.subscriptionDaysLeft(3, 0, false)
            var subscriptionPopup = popup(main, "subscriptionPopup")
            tryCompare(subscriptionPopup, "opened", true)
            mouseClick(popupPart(subscriptionPopup, "btnWarningButton2"))
            compare(qmlApp.callsOf("openUrl")[0].args, ["https://example.invalid/pricing"])
            tryCompare(subscriptionPopup, "visible", false)
            qmlApp.subscriptionDaysLeft(3, 0, false)
            tryCompare(subscriptionPopup, "opened", true)
            mouseClick(popupPart(subscriptionPopup, "btnWarningButton1"))
            tryCompare(subscriptionPopup, "visible", false)
            compare(qmlApp.callsOf("openUrl").length, 1)
        }

        function test_renewal() {
            var main = createMain()
            qmlApp.subscriptionDaysLeft(0, 0, false)
            var renewal = part(main, "renewSubscriptionPage")
            compare(renewal.visible, true)
            var button = part(renewal, "btnRenewed")
            compare(button.text, "I've renewed my subscription")
            mouseClick(button)
            compare(qmlApp.callsOf("checkSubscription").length, 1)
            compare(button.busy, true)
            compare(button.enabled, false)
            qmlApp.subscriptionDaysLeft(30, 0, true)
            compare(button.busy, false)
            compare(button.enabled, true)
            compare(shownViews(main), "location")
        }

        // A check that fails before the account answers brings no subscription time; the
        // button must not stay busy for good.
        function test_aFailedRenewalCheckCanBeRepeated() {
            var main = createMain()
            qmlApp.subscriptionDaysLeft(0, 0, false)
            var button = part(part(main, "renewSubscriptionPage"), "btnRenewed")
            mouseClick(button)
            qmlApp.loginFinished(false, 99)
            compare(button.busy, false)
            mouseClick(button)
            compare(qmlApp.callsOf("checkSubscription").length, 2)
        }

        function test_renewalLink() {
            var main = createMain()
            qmlApp.subscriptionDaysLeft(0, 0, false)
            var text = part(part(main, "renewSubscriptionPage"), "renewText")
            verify(text.text.indexOf("VAXOs website") > 0)
            text.linkActivated("https://example.invalid/useOpenVPN")
            compare(qmlApp.callsOf("openUrl")[0].args, ["https://example.invalid/pricing"])
        }

        function test_strips() {
            qmlApp.answers = { serviceName: "vaxo.example" }
            var main = createMain()
            var maintenance = part(main, "maintenanceStrip")
            var service = part(main, "serviceStrip")
            compare(maintenance.visible, false)
            compare(service.visible, false)
            qmlApp.maintenanceMode = true
            compare(maintenance.visible, true)
            compare(maintenance.height, 30)
            verify(Qt.colorEqual(maintenance.color, UI.errorColor))
            compare(maintenance.children[0].text, "vaxo.example is experiencing issues. Limited functionality in client.")
            qmlApp.daemonStateChanged(false)
            compare(service.visible, true)
            compare(service.children[0].text, "VAXO daemon is not running.")
            // The views still follow the tunnel alone.
            compare(shownViews(main), "location")
            Screenshots.save(this, root, "main-strips")
            qmlApp.daemonStateChanged(true)
            compare(service.visible, false)
            qmlApp.maintenanceMode = false
            compare(maintenance.visible, false)
        }

        function test_exitAndUpdateQuestions_data() {
            return [
                { tag: "exit, ok", popup: "exitPopup", button: "btnExitOk", result: "exitDialogResult", answer: true },
                { tag: "exit, cancel", popup: "exitPopup", button: "btnExitCancel", result: "exitDialogResult", answer: false },
                { tag: "update, ok", popup: "updatePopup", button: "btnUpdateOk", result: "updateDialogResult", answer: true },
                { tag: "update, cancel", popup: "updatePopup", button: "btnUpdateCancel", result: "updateDialogResult", answer: false }
            ]
        }

        function test_exitAndUpdateQuestions(data) {
            var main = createMain()
            if (data.popup === "exitPopup")
                qmlApp.showExitDialog()
            else
                qmlApp.showUpdateDialog("2.1.0")
            var question = popup(main, data.popup)
            tryCompare(question, "opened", true)
            if (data.popup === "updatePopup")
                compare(popupPart(question, "updateQuestion").text, "Do you want to update to  version 2.1.0 ?")
            mouseClick(popupPart(question, data.button))
            tryCompare(question, "visible", false)
            compare(qmlApp.callsOf(data.result)[0].args, [data.answer])
        }

        function test_supportMessageResult_data() {
            return [
                { tag: "sent", success: true, title: "Thank you for your message!",
                  message: "We will get back to you shortly! We usually respond to support requests within 24 hours.", button: "Awesome!" },
                { tag: "not sent", success: false, title: "Message wasn't sent",
                  message: "Check your Internet connection and try again.", button: "OK" }
            ]
        }

        function test_supportMessageResult(data) {
            var main = createMain()
            qmlApp.supportMessageSent(data.success, 0)
            var result = popup(main, "supportMessagePopup")
            tryCompare(result, "opened", true)
            compare(result.goodStatus, data.success)
            compare(popupPart(result, "autoCloseTitle").text, data.title)
            compare(popupPart(result, "autoCloseMessage").text, data.message)
            compare(popupPart(result, "autoCloseDescription").text, "This message closes automatically in seven seconds")
            compare(popupPart(result, "autoCloseDescription").visible, true)
            compare(popupPart(result, "btnAutoClose").text, data.button)
            compare(result.timeout, 7000)
            Screenshots.save(this, root, "main-support-" + data.tag.replace(/ /g, "-"))
        }

        function test_vpnInfo() {
            clientSettings.wireguardUse = true
            var main = createMain()
            qmlApp.showVPNInfo("Key registration failed: too many devices.")
            var info = popup(main, "vpnInfoPopup")
            tryCompare(info, "opened", true)
            compare(info.critical, false)
            compare(popupPart(info, "warningTitle").text, "VPN Info")
            compare(popupPart(info, "warningDescription").text, "Key registration failed: too many devices.")
            compare(popupPart(info, "warningDescription").textFormat, Text.PlainText)
            compare(popupPart(info, "btnWarningButton1").text, "Ok")
            compare(popupPart(info, "btnWarningButton2").text, "Retry")
            compare(popupPart(info, "btnWarningButton1").width, 200)
            compare(popupPart(info, "btnWarningButton2").width, 200)
            Screenshots.save(this, root, "main-vpn-info")
            mouseClick(popupPart(info, "btnWarningButton2"))
            compare(qmlApp.callsOf("vpnInfoRetry").length, 1)
            mouseClick(popupPart(info, "btnWarningButton1"))
            tryCompare(info, "visible", false)
            // Closed: quiet for a minute ...
            qmlApp.showVPNInfo("again")
            compare(info.visible, false)
            // ... unless the user waits for keys again ...
            part(main, "serverSelectionPage").waitWgKeys()
            qmlApp.showVPNInfo("<b>again</b>, <a href='https://vaxo.example/keys'>manage keys</a>")
            tryCompare(info, "opened", true)
            compare(popupPart(info, "warningDescription").textFormat, Text.RichText)
            keyClick(Qt.Key_Escape)
            tryCompare(info, "visible", false)
            // ... or the minute has passed.
            info.ignoreEventsTime = Date.now() - 1
            qmlApp.showVPNInfo("later")
            tryCompare(info, "opened", true)
        }

        function test_vpnInfoOnlyForWireGuard() {
            clientSettings.wireguardUse = false
            var main = createMain()
            qmlApp.showVPNInfo("text")
            compare(shown(main, "vpnInfoPopup"), false)
        }

        // The text comes from outside; only web links leave the program.
        function test_vpnInfoLinks_data() {
            return [
                { tag: "https", link: "https://vaxo.example/keys", opened: true },
                { tag: "http", link: "http://vaxo.example/keys", opened: true },
                { tag: "a local file", link: "file:///etc/passwd", opened: false },
                { tag: "another scheme", link: "javascript:alert(1)", opened: false }
            ]
        }

        function test_vpnInfoLinks(data) {
            clientSettings.wireguardUse = true
            var main = createMain()
            qmlApp.showVPNInfo("<a href='" + data.link + "'>keys</a>")
            popup(main, "vpnInfoPopup").linkActivated(data.link)
            compare(qmlApp.callsOf("openUrl").length, data.opened ? 1 : 0)
        }

        function test_aPressOnTheBackgroundClosesTheLists() {
            var main = createMain()
            var locations = part(main, "locationTypeComboBox")
            locations.popup.open()
            tryCompare(locations.popup, "opened", true)
            var spy = spyOn(main, "globalMouseAreaClicked")
            mouseClick(root, 10, root.height - 10)
            compare(spy.count, 1)
            tryCompare(locations.popup, "visible", false)
        }

        // --- Pictures of the main view in each of its states -----------------------------------

        function test_screenshots_data() {
            return [
                { tag: "stopped", words: [], hint: false },
                { tag: "connecting", words: ["prepare", "started"], code: "management_auth", shown: 20, timer: "00:04" },
                { tag: "connected", words: ["prepare", "started", "connected"], timer: "00:12:34" },
                { tag: "disconnecting", words: ["connected", "disconnecting"], disconnect: true, timer: "" },
                { tag: "reconnecting", words: ["connected", "reconnecting"], timer: "" }
            ]
        }

        function test_screenshots(data) {
            clientSettings.location = "se"
            qmlApp.serverName = "se-sto-01"
            qmlApp.protocolName = "UDP"
            qmlApp.addonName = "No add-on"
            qmlApp.countryFlagSource = "qrc:/resources/flags/se.png"
            qmlApp.ipv4 = "185.65.134.10"
            var main = createMain()
            Fakes.fillLocationModels()
            if (data.words.length && data.words[0] === "prepare")
                main.connectToVpn(true)
            drive(data.words)
            if (data.disconnect)
                main.disconnectFromVpn(false)
            if (data.code) {
                part(main, "progressBar").value = data.shown
                vaxo.monitorLogChanged(data.code)
            }
            if (part(main, "processPage").visible)
                part(main, "progressTimer").stop()
            if (data.tag === "connected") {
                qmlApp.dnsCheckState = 3
                shutWall.shutwallState("ks_activate_ok")
                statistic.currentSpeed(2875000, 312500)
            }
            qmlApp.counterTimer = data.timer || ""
            closeAllPopups(main)
            waitForRendering(main)
            Screenshots.save(this, root, "main-" + data.tag)
        }
    }
}
