import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "../support/Fakes.js" as Fakes
import "../support/Screenshots.js" as Screenshots
import "../support/TextFit.js" as TextFit
import "../fakes/StatisticData.js" as StatisticData

// Every page, view and popup of the program in the language of the run (VAXO_QML_TEST_LANGUAGE,
// with the program's own catalogue): in each state, no text is cut off, larger than its box, out
// of the window or over another text or a picture. Each state is saved as a picture in the
// language's screenshot folder, to be looked at.
Item {
    id: root
    width: 500
    height: 650

    TestCase {
        name: "EveryPage"
        when: windowShown

        property var mainComponent: null
        // What the states looked at in the current test function showed wrong.
        property var faults: []

        function initTestCase() {
            mainComponent = Qt.createComponent("qrc:/qml/main.qml")
            verify(mainComponent.status === Component.Ready, mainComponent.errorString())
            // The run really is in its language: the tab bar speaks it.
            if (testLanguage !== "en")
                verify(qsTranslate("TabWidget", "Connection") !== "Connection", "no catalogue for " + testLanguage)
        }

        function init() {
            faults = []
            Fakes.resetAll()
            fillModels()
            qmlApp.answers = { userName: "anna.andersson@example.org", expireGapMins: 10 }
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function cleanup() {
            verify(faults.length === 0, "texts that do not fit:\n" + faults.join("\n"))
        }

        // The rows the real models build, in the language of the run: the location model names
        // the test data centre's country in it, the server list's countries come from the web
        // API as they are.
        function fillModels() {
            var model = "Vaxon::DataCenterListModel"
            var sweden = qsTranslate("Vaxon::NetworkApi", "Sweden")
            var load = function (name, percent) { return qsTranslate(model, "%1 %2% load").arg(name).arg(percent) }
            var ping = function (place, ms) { return place + " " + qsTranslate(model, "(%1 ms)").arg(ms) }
            dataCenterListModel.setRows([
                { textDescription: qsTranslate(model, "Choose the best server automatically"), countryCode: "auto" },
                { textDescription: qsTranslate(model, "Choose the best server in %1").arg("United Kingdom"), countryCode: "gb" },
                { textDescription: qsTranslate(model, "Choose the best server in %1").arg(sweden), countryCode: "se" },
                { textDescription: qsTranslate(model, "Choose server manually"), countryCode: "manual" }
            ])
            serverListModel.setRows([
                { textDescription: ping("London, United Kingdom", 12), featuredText: "London, United Kingdom", countryCode: "gb", dataCenterRootItem: true },
                { textDescription: load("gb -", 12), featuredText: "gb-lon-01", countryCode: "gb" },
                { textDescription: qsTranslate(model, "%1 OFFLINE").arg("gb -"), featuredText: "gb-lon-02", countryCode: "gb", online: false },
                { textDescription: ping("DEVSTO, " + sweden, 8), featuredText: "DEVSTO, " + sweden, countryCode: "se", dataCenterRootItem: true },
                { textDescription: load("se -", 3), featuredText: "se-sto-01", countryCode: "se" }
            ])
            addonListModel.setAddons([0, 1, 2])
        }

        function createMain(loggedIn) {
            var main = createTemporaryObject(mainComponent, root, { width: root.width, height: root.height })
            verify(main)
            if (loggedIn !== false)
                part(main, "loginPage").loginAccepted("anna", "pw")
            qmlApp.userAddonsChanged(true)
            // Rows and columns place their items before the next frame; clicks need them placed.
            waitForRendering(main)
            return main
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function opened(popupItem) {
            tryCompare(popupItem, "opened", true)
            return popupItem
        }

        // Saves the window's picture as name and judges what item shows in it. The grab waits
        // for the next frame, and with it for the rows and columns to be placed.
        function look(item, name) {
            Screenshots.save(this, root, name)
            var found = TextFit.faults(item, root.width, root.height)
            for (var i = 0; i < found.length; ++i)
                faults.push(name + ": " + found[i])
        }

        function shownTexts(item) {
            return TextFit.collect(item, { texts: [], pictures: [] }).texts
        }

        function drive(words) {
            for (var i = 0; i < words.length; ++i)
                vaxo.stateChanged(words[i])
        }

        function stopProgress(main) {
            part(main, "progressTimer").stop()
        }

        // --- Login and renewal ------------------------------------------------------------

        function test_loginPage() {
            var main = createMain(false)
            look(main, "login")
            var errorBox = part(main, "errorBox")
            for (var i = 0; i < 4; ++i) {
                errorBox.showError(i)
                look(main, "login-error-" + i)
            }
            part(part(main, "loginBody"), "formColumn").setVerifyingState()
            look(main, "login-verifying")
        }

        function test_renewalPage() {
            var main = createMain()
            qmlApp.subscriptionDaysLeft(0, 0, false)
            compare(part(main, "renewSubscriptionPage").visible, true)
            look(main, "renewal")
            mouseClick(part(main, "btnRenewed"))
            look(main, "renewal-verifying")
        }

        // --- Connection tab ---------------------------------------------------------------

        // The status strip in each of its states, a column of the table at a time.
        function test_locationPage_data() {
            return [
                { tag: "first states", shutwall: "", shutWallSetting: false, dns: 0, extension: false },
                { tag: "shutwall waiting", shutwall: "", shutWallSetting: true, dns: 1, extension: true },
                { tag: "shutwall failed", shutwall: "ks_activate_fail", shutWallSetting: true, dns: 2, extension: false },
                { tag: "dns unprotected", shutwall: "ks_activate_ok", shutWallSetting: true, dns: 4, extension: true },
                { tag: "dns unknown", shutwall: "", shutWallSetting: false, dns: 5, extension: false }
            ]
        }

        function test_locationPage(data) {
            clientSettings.shutWall = data.shutWallSetting
            qmlApp.dnsCheckState = data.dns
            qmlApp.browserExtensionInstalled = data.extension
            var main = createMain()
            if (data.shutwall !== "")
                shutWall.shutwallState(data.shutwall)
            look(main, "location-" + data.tag.replace(/ /g, "-"))
        }

        function test_locationPageStrips() {
            var main = createMain()
            qmlApp.maintenanceMode = true
            qmlApp.daemonStateChanged(false)
            look(main, "location-strips")
        }

        function test_locationLists() {
            clientSettings.location = "manual"
            clientSettings.serverName = "gb-lon-01"
            var main = createMain()
            var boxes = ["locationTypeComboBox", "serverSelectionComboBox", "addonComboBox"]
            look(main, "location-manual")
            for (var i = 0; i < boxes.length; ++i) {
                var box = part(main, boxes[i])
                box.popup.open()
                opened(box.popup)
                look(box.popup.contentItem, "location-list-" + boxes[i])
                box.popup.close()
                tryCompare(box.popup, "visible", false)
            }
            addonListModel.setAddons([2])
            look(main, "location-addon")
        }

        function test_processPage_data() {
            return [
                { tag: "connecting", words: ["prepare", "started"], shown: 0, code: "", step: "Connecting..." },
                { tag: "authorizing", words: ["prepare", "started"], shown: 20, code: "management_auth", step: "Authorizing..." },
                { tag: "getting configuration", words: ["prepare", "started"], shown: 50, code: "management_get_config",
                  step: "Getting configuration..." },
                { tag: "assigning address", words: ["prepare", "started"], shown: 80, code: "management_assign_ip",
                  step: "Assigning IP address...", longer: true },
                { tag: "reconnecting", words: ["connected", "reconnecting"], shown: 0, code: "", step: "Reconnecting..." },
                { tag: "disconnecting", words: ["connected", "disconnecting"], shown: 0, code: "", step: "Disconnecting..." }
            ]
        }

        function test_processPage(data) {
            var main = createMain()
            main.connectToVpn(true)
            drive(data.words)
            stopProgress(main)
            if (data.code !== "") {
                part(main, "progressBar").value = data.shown
                vaxo.monitorLogChanged(data.code)
                stopProgress(main)
            }
            qmlApp.counterTimer = data.words[0] === "prepare" ? "00:34" : ""
            if (data.longer)
                qmlApp.counterTimerTakeLonger(false)
            compare(part(main, "processPage").visible, true)
            compare(part(main, "messageLabel").text, qsTranslate("ProcessPage", data.step))
            look(main, "process-" + data.tag.replace(/ /g, "-"))
        }

        function test_abortedAttempt() {
            var main = createMain()
            main.connectToVpn(true)
            drive(["prepare", "started"])
            qmlApp.counterTimerTakeLonger(true)
            drive(["disconnecting", "stopped"])
            compare(part(main, "abortedColumn").visible, true)
            look(main, "process-aborted")
        }

        function test_vpnPage() {
            clientSettings.shutWall = true
            qmlApp.serverName = "se-sto-01"
            qmlApp.protocolName = "WireGuard"
            qmlApp.addonName = qsTranslate("Vaxon::UserInfo", "Public IPv4")
            qmlApp.countryFlagSource = "qrc:/resources/flags/se.png"
            qmlApp.browserExtensionInstalled = true
            var main = createMain()
            drive(["prepare", "started", "connected"])
            qmlApp.ipv4 = "185.65.134.10"
            qmlApp.ipv6 = "2a03:1b20:3:f011::a01f"
            qmlApp.counterTimer = "1 " + qsTranslate("Vaxon::QmlApp", "day(s)") + " 01:01:01"
            qmlApp.dnsCheckState = 3
            shutWall.shutwallState("ks_activate_ok")
            look(main, "vpn")
            statistic.currentSpeed(2875000, 312500)
            look(main, "vpn-speed")
        }

        // --- Statistics, support and settings tabs ----------------------------------------

        function test_statisticsPage() {
            var mb = 1048576
            statistic.oneHourTraffic = StatisticData.traffic(StatisticData.series(59, function (i) { return (i % 20) * mb }),
                                                             StatisticData.series(59, function (i) { return mb / 8 }))
            statistic.oneDayTraffic = StatisticData.traffic(StatisticData.series(1439, function (i) { return i > 1200 ? 40 * mb : 0 }),
                                                            StatisticData.series(1439, function (i) { return i > 1200 ? mb : 0 }))
            var main = createMain()
            mouseClick(part(main, "tabStatistics"))
            var page = part(main, "statisticsPage").item
            verify(page)
            var day = part(page, "dayChartLoader")
            tryVerify(function () { return day.item && day.item.chartAnimationProgress === 1 }, 5000)
            look(main, "statistics")
        }

        function test_supportPage() {
            var main = createMain()
            mouseClick(part(main, "tabSupport"))
            var page = part(main, "supportPage").item
            verify(page)
            qmlApp.subscriptionDaysLeft(12, 0, true)
            look(main, "support")
            var email = part(page, "emailField")
            email.forceActiveFocus()
            keyClick("a")
            var message = part(page, "messageArea").edit
            message.forceActiveFocus()
            keyClick("b")
            qmlApp.subscriptionDaysLeft(0, 0, true)
            look(main, "support-errors")
            mouseClick(email, email.width / 2, email.height / 2, Qt.RightButton)
            var menu = findChild(email, "contextMenu")
            opened(menu)
            look(menu.contentItem, "support-context-menu")
            menu.close()
            tryCompare(menu, "visible", false)
            // The fields are checked as keys are released in them.
            email.forceActiveFocus()
            email.text = "anna@example.org"
            keyClick(Qt.Key_End)
            message.forceActiveFocus()
            message.text = "The connection drops every hour."
            keyClick(Qt.Key_End)
            mouseClick(part(page, "btnSendMessage"))
            compare(qmlApp.callsOf("supportFeedback").length, 1)
            qmlApp.subscriptionDaysLeft(1, 0, true)
            look(main, "support-sending")
            qmlApp.maintenanceMode = true
            look(main, "support-maintenance")
        }

        function test_settingsPage_data() {
            return [
                { tag: "general", section: "btnGeneral" },
                { tag: "openvpn", section: "btnConnection", recommended: false },
                { tag: "wireguard", section: "btnConnection", wireguard: true },
                { tag: "wireguard registered", section: "btnConnection", wireguard: true, key: true },
                { tag: "account", section: "btnAccount", days: 1, mins: 0 },
                { tag: "account unknown", section: "btnAccount", days: 12, mins: 0, maintenance: true },
                { tag: "account run out", section: "btnAccount", days: 0, mins: 0 }
            ]
        }

        function test_settingsPage(data) {
            clientSettings.encryptionDefault = data.recommended !== false
            clientSettings.wireguardUse = !!data.wireguard
            if (data.key) {
                clientSettings.wireguardId = 7
                clientSettings.wireguardPubKey = "yZ4bsd2OZzjoGl3N0SLbUCvhs0VHbcUt7wzVqgL2Kls="
                clientSettings.wireguardUpdateTime = new Date(2024, 8, 28, 14, 5)
            }
            qmlApp.maintenanceMode = !!data.maintenance
            var main = createMain()
            mouseClick(part(main, "btnSettings"))
            var page = part(main, "settingsPage").item
            verify(page)
            tryCompare(part(main, "tabStrip"), "width", 0)
            mouseClick(part(page, data.section))
            // Away from the side bar, whose names show as tool tips (test_settingsToolTips).
            mouseMove(root, root.width - 5, root.height - 5)
            tryVerify(function () { return shownTexts(Overlay.overlay).length === 0 }, 5000, "the tool tip gone")
            if (data.days !== undefined)
                qmlApp.subscriptionDaysLeft(data.days, data.mins, false)
            look(main, "settings-" + data.tag.replace(/ /g, "-"))
            if (data.key) {
                clientSettings.wireguardId = 0
                clientSettings.wireguardPubKey = ""
            }
        }

        function test_settingsToolTips_data() {
            return [ { tag: "Protocol", section: "btnConnection" }, { tag: "General", section: "btnGeneral" },
                     { tag: "Account", section: "btnAccount" } ]
        }

        function test_settingsToolTips(data) {
            var main = createMain()
            mouseClick(part(main, "btnSettings"))
            var page = part(main, "settingsPage").item
            // The side bar opens downwards: hovered before it is open, an entry is not reached.
            tryCompare(part(page, "panelSettings"), "height", page.height)
            mouseMove(part(page, data.section), 25, 25)
            var overlay = Overlay.overlay
            var name = qsTranslate("SettingsPage", data.tag)
            tryVerify(function () {
                var texts = shownTexts(overlay)
                return texts.length === 1 && texts[0].text === name
            }, 5000, "the tool tip " + name)
            look(overlay, "settings-tooltip-" + data.tag)
        }

        // --- Popups -----------------------------------------------------------------------

        function test_engineMessages_data() {
            return [ { tag: "auth_error" }, { tag: "fatal_error" }, { tag: "buffer_error" }, { tag: "inet6_error" } ]
        }

        function test_engineMessages(data) {
            qmlApp.allowedDevices = 5
            var main = createMain()
            vaxo.monitorLogChanged(data.tag)
            var message = opened(part(main, "errorPopup"))
            look(message.contentItem, "popup-" + data.tag)
            message.variant = ""
            message.close()
        }

        function test_messagePopups_data() {
            return [
                { tag: "shutwall", name: "shutwallPopup", open: function () { shutWall.shutwallState("shutwallactive") } },
                { tag: "subscription 1 day", name: "subscriptionPopup", open: function () { qmlApp.subscriptionDaysLeft(1, 0, false) } },
                { tag: "subscription 5 days", name: "subscriptionPopup", open: function () { qmlApp.subscriptionDaysLeft(5, 0, false) } },
                { tag: "exit", name: "exitPopup", open: function () { qmlApp.showExitDialog() } },
                { tag: "update", name: "updatePopup", open: function () { qmlApp.showUpdateDialog("2.1.0.4305") } },
                { tag: "support sent", name: "supportMessagePopup", open: function () { qmlApp.supportMessageSent(true, 0) } },
                { tag: "support failed", name: "supportMessagePopup", open: function () { qmlApp.supportMessageSent(false, 3) } },
                { tag: "key limit", name: "vpnInfoPopup", open: function () {
                    qmlApp.showVPNInfo(qsTranslate("Vaxon::Vaxo::VaxoProcess", "You cannot have more than %1 public keys. <br>Check ").arg(5)
                                       + "<a href=\"https://vaxo.example/account/wireguard/keys\">"
                                       + qsTranslate("Vaxon::Vaxo::VaxoProcess", "VAXO keys control page") + "</a>") } },
                { tag: "key pause", name: "vpnInfoPopup", open: function () {
                    qmlApp.showVPNInfo(qsTranslate("Vaxon::Vaxo::VaxoProcess", "Too many key generations. Key regeneration will be available in 20 minutes.")) } }
            ]
        }

        function test_messagePopups(data) {
            clientSettings.shutWall = true
            clientSettings.wireguardUse = true
            clientSettings.enableBetaUpdates = true
            var main = createMain()
            data.open()
            var message = opened(part(main, data.name))
            look(message.contentItem, "popup-" + data.tag.replace(/ /g, "-"))
            // Closed by the program: the kill switch stays, no answer is given.
            message.close()
            tryCompare(message, "visible", false)
        }

        function test_connectedPopup() {
            clientSettings.verboseConnectionMessage = true
            var main = createMain()
            drive(["prepare", "started", "connected"])
            var success = opened(part(main, "connectedPopup"))
            part(success, "autoCloseTimer").stop()
            look(success.contentItem, "popup-connected")
        }

        function test_votingPopup() {
            var main = createMain()
            var vote = part(main, "votingPopup")
            vote.open()
            opened(vote)
            look(vote.contentItem, "popup-vote")
            mouseClick(part(vote.contentItem, "voteBadButton"))
            look(vote.contentItem, "popup-vote-bad")
            vote.closePopup()
        }
    }
}
