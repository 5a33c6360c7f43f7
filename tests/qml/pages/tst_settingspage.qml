import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/Screenshots.js" as Screenshots

Rectangle {
    id: mainWindow
    width: 500
    height: 650
    color: UI.backgroundColor

    // Where the tab bar would be.
    Rectangle {
        width: parent.width
        height: UI.headerHeight
        color: UI.headerColor
    }

    Component {
        id: page
        SettingsPage {
            y: UI.headerHeight
            width: mainWindow.width
            height: mainWindow.height - UI.headerHeight
        }
    }

    Component { id: signalSpy; SignalSpy { } }

    // The fake settings as a fresh profile has them.
    readonly property var freshSettings: ({
        shutWall: true, connectOnStartup: false, verboseConnectionMessage: true, runClientInTray: true,
        tcp: false, winTun: true, launchOnStartup: true, enableNotifications: true, enableBetaUpdates: false,
        encryption: 1, encryptionDefault: true, wireguardUse: false, wireguardPubKey: "", wireguardId: 0,
        wireguardUpdatePeriod: 14, wireguardRegenTest: false
    })

    TestCase {
        name: "SettingsPage"
        when: windowShown

        function init() {
            mouseMove(mainWindow, mainWindow.width - 5, 5)
            for (var key in mainWindow.freshSettings)
                clientSettings[key] = mainWindow.freshSettings[key]
            clientSettings.wireguardUpdateTime = new Date(NaN)
            qmlApp.settingsIPv6 = false
            qmlApp.settingsCompression = false
            qmlApp.maintenanceMode = false
            qmlApp.answers = {}
            clientSettings.clearCalls()
            qmlApp.clearCalls()
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, mainWindow, { target: target, signalName: signalName })
        }

        function openPage(section) {
            var p = createTemporaryObject(page, mainWindow)
            tryCompare(part(p, "panelSettings"), "height", p.height)
            // The lists make their rows when the scene is next laid out.
            tryVerify(function () { return findChild(p, "btnAccount") && findChild(p, "cbEnableBetaUpdates")
                                           && findChild(p, "cbStrongEnc") && findChild(p, "cbOpenVPN") })
            if (section)
                mouseClick(part(p, section))
            return p
        }

        function test_sideBar() {
            var p = openPage()
            var panel = part(p, "panelSettings")
            compare(panel.width, 50)
            compare(panel.selectedIndex, 1)
            compare(panel.hoverIndex, 0)
            compare(p.spacing, 2)
            compare(part(p, "settingsHeader").text, "Settings")
            var entries = [["btnConnection", 3, "protocolSection"], ["btnGeneral", 1, "generalSection"],
                           ["btnAccount", 2, "accountSection"]]
            var lastY = -1
            for (var i = 0; i < entries.length; ++i) {
                var cell = part(p, entries[i][0])
                compare(cell.height, 50)
                verify(cell.y > lastY, "the table's order")
                lastY = cell.y
            }
            verify(part(p, "generalSection").visible)
            for (i = 0; i < entries.length; ++i) {
                mouseClick(part(p, entries[i][0]))
                compare(panel.selectedIndex, entries[i][1])
                for (var j = 0; j < entries.length; ++j)
                    compare(part(p, entries[j][2]).visible, i === j, entries[j][2])
            }
        }

        function test_generalRows_data() {
            return [
                { tag: "cbUseShutwall", text: "Activate shutwall", help: "shutWall", on: true },
                { tag: "cbUseIPv6", text: "Activate IPv6", help: "ipv6", on: false },
                { tag: "cbLaunchOnStart", text: "Launch VAXO client on boot", help: "launchOnStartup", on: true },
                { tag: "cbConnectOnStart", text: "Connect to VAXO when client starts", help: "connectOnStartup", on: false },
                { tag: "cbVerboseConnection", text: "Display verbose message upon connection", help: "verboseConnectionMessage", on: true },
                { tag: "cbRunInTray", text: "Minimize to system tray", help: "runClientInTray", on: true },
                { tag: "cbEnableNotifications", text: "Enable notifications", help: "enableNotifications", on: true },
                { tag: "cbEnableBetaUpdates", text: "Receive beta updates", help: "enableBetaUpdates", on: false }
            ]
        }

        // The rows in the table's order, their texts and switches, and their help pages.
        function test_generalRows(data) {
            var p = openPage()
            var list = part(p, "generalList")
            var row = part(list, "row_" + data.tag)
            compare(part(row, "label_" + data.tag).text, data.text)
            compare(part(row, data.tag).checked, data.on)
            compare(row.height, 34)
            compare(list.model.get(list.switchItems.indexOf(row)).testObjectName, data.tag)
            compare(list.switchItems.indexOf(row), test_generalRows_data().map(function (d) { return d.tag }).indexOf(data.tag))
            qmlApp.clearCalls()
            mouseClick(part(row, "help_" + data.tag))
            var opened = qmlApp.callsOf("openUrl")
            compare(opened.length, 1)
            compare(opened[0].args[0], "https://example.invalid/" + data.help)
        }

        function test_plainSwitchWritesAtOnce_data() {
            return [
                { tag: "cbUseShutwall", section: "btnGeneral", setting: "shutWall", saves: false },
                { tag: "cbLaunchOnStart", section: "btnGeneral", setting: "launchOnStartup", saves: false },
                { tag: "cbConnectOnStart", section: "btnGeneral", setting: "connectOnStartup", saves: false },
                { tag: "cbVerboseConnection", section: "btnGeneral", setting: "verboseConnectionMessage", saves: false },
                { tag: "cbRunInTray", section: "btnGeneral", setting: "runClientInTray", saves: false },
                // Kept only by a full save in the settings object: the switch asks for one.
                { tag: "cbEnableNotifications", section: "btnGeneral", setting: "enableNotifications", saves: true },
                { tag: "cbEnableBetaUpdates", section: "btnGeneral", setting: "enableBetaUpdates", saves: true },
                { tag: "cbUseTCP", section: "btnConnection", setting: "tcp", saves: false },
                { tag: "cbRecommentedEnc", section: "btnConnection", setting: "encryptionDefault", saves: false }
            ]
        }

        // Each flip writes the setting before the click returns, both ways.
        function test_plainSwitchWritesAtOnce(data) {
            var p = openPage(data.section)
            var before = clientSettings[data.setting]
            mouseClick(part(p, data.tag))
            compare(clientSettings[data.setting], !before)
            compare(clientSettings.callsOf("save").length, data.saves ? 1 : 0)
            mouseClick(part(p, data.tag))
            compare(clientSettings[data.setting], before)
            compare(part(p, data.tag).checked, before)
            compare(clientSettings.callsOf("save").length, data.saves ? 2 : 0)
            compare(qmlApp.callsOf("requestSetIPv6").length + qmlApp.callsOf("requestSetCompression").length, 0)
        }

        function test_launchAtLogonSwitch() {
            var p = openPage()
            var launch = part(p, "cbLaunchOnStart")
            verify(launch.checked)
            mouseClick(launch)
            compare(clientSettings.launchOnStartup, false)
            compare(launch.checked, false)
            mouseClick(launch)
            compare(clientSettings.launchOnStartup, true)
        }

        function test_accountSwitch_data() {
            return [
                { tag: "ipv6", objectName: "cbUseIPv6", section: "btnGeneral", request: "requestSetIPv6", account: "settingsIPv6" },
                { tag: "compression", objectName: "cbUseCompression", section: "btnConnection", request: "requestSetCompression", account: "settingsCompression" }
            ]
        }

        // The switch asks the account, waits busy, and shows what the account answers.
        function test_accountSwitch(data) {
            var p = openPage(data.section)
            var control = part(p, data.objectName)
            var row = part(p, "row_" + data.objectName)
            var busy = part(row, "busy_" + data.objectName)
            mouseClick(control)
            var requests = qmlApp.callsOf(data.request)
            compare(requests.length, 1)
            compare(requests[0].args[0], true)
            compare(busy.running, true)
            compare(control.enabled, false)
            mouseClick(control)
            compare(qmlApp.callsOf(data.request).length, 1, "no second request while busy")

            // Refused: the account keeps false.
            qmlApp[data.account + "Changed"](false)
            compare(control.checked, false)
            compare(busy.running, false)
            compare(control.enabled, true)

            mouseClick(control)
            compare(qmlApp.callsOf(data.request).length, 2)
            qmlApp[data.account] = true
            compare(control.checked, true)
            compare(busy.running, false)

            // The switch already shows the account's value: nothing is asked.
            var list = part(p, data.tag === "ipv6" ? "generalList" : "connectionList")
            list.checked(list.switchItems.indexOf(row), true)
            compare(qmlApp.callsOf(data.request).length, 2)
            compare(busy.running, false)
        }

        function test_maintenanceModeHoldsAccountSwitches() {
            qmlApp.maintenanceMode = true
            var p = openPage()
            compare(part(p, "cbUseIPv6").enabled, false)
            compare(part(p, "cbUseShutwall").enabled, true)
            mouseClick(part(p, "cbUseIPv6"))
            compare(qmlApp.callsOf("requestSetIPv6").length, 0)
            compare(part(p, "cbUseIPv6").checked, false)
            mouseClick(part(p, "btnConnection"))
            compare(part(p, "cbUseCompression").enabled, false)
            compare(part(p, "cbUseTCP").enabled, true)
            qmlApp.maintenanceMode = false
            compare(part(p, "cbUseCompression").enabled, true)
        }

        function test_connectionRows() {
            var p = openPage("btnConnection")
            var list = part(p, "connectionList")
            var names = []
            for (var i = 0; i < list.model.count; ++i)
                names.push(list.model.get(i).testObjectName)
            // Not on Windows: no WinTun row.
            compare(names, ["cbUseTCP", "cbUseCompression", "cbRecommentedEnc", "cbStrongEnc"])
            verify(!findChild(p, "cbUseWinTun"))
            compare(part(list, "label_cbUseTCP").text, "Connect using TCP 443")
            compare(part(list, "label_cbUseCompression").text, "Activate compression")
            compare(part(list, "label_cbRecommentedEnc").text, "Use recommended encryption suite")
            compare(part(list, "label_cbStrongEnc").text, "Use strongest encryption")
        }

        // The recommended suite hides the cipher choice; the choice stores the cipher's number.
        function test_encryptionRows() {
            var p = openPage("btnConnection")
            var list = part(p, "connectionList")
            var strongRow = part(list, "row_cbStrongEnc")
            compare(strongRow.visible, false)
            compare(strongRow.height, 0)
            mouseClick(part(p, "cbRecommentedEnc"))
            compare(clientSettings.encryptionDefault, false)
            strongRow = part(list, "row_cbStrongEnc")
            compare(strongRow.visible, true)
            var strong = part(strongRow, "cbStrongEnc")
            compare(strong.checked, true, "encryption 1 is the strongest")
            mouseClick(strong)
            compare(clientSettings.encryption, Settings.Aes128Gcm)
            compare(clientSettings.encryption, 0)
            mouseClick(strong)
            compare(clientSettings.encryption, Settings.Aes256Gcm)
            compare(clientSettings.encryption, 1)
            // The background alternates over the rows shown.
            compare(list.altColor(0), "#f9f9f9")
            compare(list.altColor(1), "transparent")
            compare(list.altColor(2), "#f9f9f9")
            compare(list.altColor(3), "transparent")
            mouseClick(part(p, "cbRecommentedEnc"))
            compare(clientSettings.encryptionDefault, true)
            compare(part(list, "row_cbStrongEnc").visible, false)
        }

        // Events before a list is built, and beyond its switches, change nothing.
        function test_eventsOutsideTheListAreIgnored() {
            var p = openPage("btnConnection")
            var list = part(p, "connectionList")
            list.checked(list.model.count + 3, true)
            list.model.modelCompleted = false
            list.checked(0, true)
            compare(clientSettings.tcp, false)
            list.model.modelCompleted = true
            var general = part(p, "generalList")
            general.model.modelCompleted = false
            general.checked(0, false)
            compare(clientSettings.shutWall, true)
            general.model.modelCompleted = true
        }

        function test_protocolChoiceIsExclusive() {
            var p = openPage("btnConnection")
            var wireguard = part(p, "cbWireguard")
            compare(part(p, "label_cbWireguard").text, "Connect using WireGuard")
            compare(part(p, "label_cbOpenVPN").text, "Connect using OpenVPN")
            compare(wireguard.checked, false)
            compare(part(p, "cbOpenVPN").checked, true)
            verify(part(p, "connectionList").visible)
            verify(!part(p, "wireguardView").visible)

            mouseClick(part(p, "cbOpenVPN"))
            compare(clientSettings.wireguardUse, true)
            compare(part(p, "cbWireguard").checked, true)
            compare(part(p, "cbOpenVPN").checked, false)
            verify(!part(p, "connectionList").visible)
            verify(part(p, "wireguardView").visible)

            mouseClick(part(p, "cbWireguard"))
            compare(clientSettings.wireguardUse, false)
            compare(part(p, "cbOpenVPN").checked, true)
            mouseClick(part(p, "cbWireguard"))
            compare(clientSettings.wireguardUse, true)
        }

        function test_subscriptionText_data() {
            return [
                { tag: "before data", days: -1, mins: 0, maintenance: false, text: " - ", link: false },
                { tag: "days left", days: 12, mins: 0, maintenance: false, text: "Subscription: 12 days", link: false },
                { tag: "0 days, 11 minutes", days: 0, mins: 11, maintenance: false, text: "Subscription: 0 days", link: false },
                { tag: "0 days, 10 minutes", days: 0, mins: 10, maintenance: false, text: "No active subscription - Buy subscription", link: true },
                { tag: "maintenance", days: 3, mins: 0, maintenance: true, text: "Subscription: Unknown", link: false }
            ]
        }

        function test_subscriptionText(data) {
            qmlApp.maintenanceMode = data.maintenance
            qmlApp.answers = { userName: "alice@example.org" }
            var p = openPage("btnAccount")
            var user = part(p, "userInfoLabel")
            var label = part(p, "subscriptionInfoLabel")
            compare(user.text, " - ")
            if (data.days >= 0)
                qmlApp.subscriptionDaysLeft(data.days, data.mins, false)
            if (data.days >= 0) {
                compare(user.text, "Username: alice@example.org ")
                verify(Qt.colorEqual(user.color, "#213853"))
            }
            // Rich text: compare what it reads as.
            var plain = label.text.replace(/<[^>]*>/g, "")
            compare(plain, data.text)
            compare(label.text.indexOf("href") >= 0, data.link)
            if (data.link) {
                verify(label.text.indexOf("text-decoration: none") >= 0)
                verify(label.text.indexOf(UI.linkColor) >= 0)
                qmlApp.clearCalls()
                mouseClick(label, label.contentWidth - 5, label.height / 2)
                compare(qmlApp.callsOf("openUrl").length, 1)
                compare(qmlApp.callsOf("openUrl")[0].args[0], "https://example.invalid/pricing")
            }
        }

        function test_logOut() {
            var p = openPage("btnAccount")
            var spy = spyOn(p, "logout")
            var button = part(p, "btnLogout")
            compare(button.text, "Log out")
            compare(button.width, 150)
            mouseClick(button)
            compare(spy.count, 1)
        }

        function test_wireguardKeyTexts() {
            clientSettings.wireguardUse = true
            var p = openPage("btnConnection")
            compare(part(p, "publicKeyLabel").text, "Unregistered")
            compare(part(p, "generatedOnLabel").text, "-")
            compare(part(p, "nextRefreshLabel").text, "-")
            compare(part(p, "periodLabel").text, "14 days")

            clientSettings.wireguardPubKey = "tv8t3l3X6lTzZ8ErFvL7y2bW1m0HnV7OqkT0s9xZrHE="
            clientSettings.wireguardId = 7
            clientSettings.wireguardUpdateTime = new Date(2026, 11, 3, 9, 5)
            compare(part(p, "publicKeyLabel").text, "tv8t3l3X6lTzZ8ErFvL7y2bW1m0HnV7OqkT0s9xZrHE=")
            compare(part(p, "generatedOnLabel").text, "Dec 3, 09:05")
            compare(part(p, "nextRefreshLabel").text, "Dec 17, 09:05")

            // The slider writes the period; the next refresh follows it.
            var slider = part(p, "periodSlider")
            compare(slider.from, 1)
            compare(slider.to, 28)
            compare(slider.stepSize, 1)
            compare(slider.width, 400)
            mouseClick(slider, slider.leftPadding + 1, slider.height / 2)
            compare(clientSettings.wireguardUpdatePeriod, 1)
            compare(part(p, "periodLabel").text, "1 day")
            compare(part(p, "nextRefreshLabel").text, "Dec 4, 09:05")

            // The regeneration test counts minutes.
            clientSettings.wireguardRegenTest = true
            compare(part(p, "periodLabel").text, "1 minute")
        }

        function test_regenerateKey() {
            clientSettings.wireguardUse = true
            var p = openPage("btnConnection")
            part(p, "settingsBody").regenerationPause = 300
            var spy = spyOn(p, "wgRegenerationClick")
            var button = part(p, "btnWgRegenerate")
            compare(button.text, "Regenerate key")
            compare(button.width, 200)
            mouseClick(button)
            compare(spy.count, 1)
            compare(qmlApp.callsOf("vpnInfoRetry").length, 1)
            compare(button.busy, true)
            compare(button.enabled, false)

            // A failure: usable again at once.
            qmlApp.setKeyInfo(false, 99, 0, "", "", 5)
            compare(button.busy, false)
            compare(button.enabled, true)

            // A success: held until the pause is over.
            mouseClick(button)
            qmlApp.setKeyInfo(true, 0, 9, "10.64.0.2", "", 5)
            compare(button.busy, false)
            compare(button.enabled, false)
            tryCompare(button, "enabled", true, 5000)
        }

        function test_regenerationPauseIsTenSeconds() {
            var p = openPage()
            compare(part(p, "settingsBody").regenerationPause, 10000)
        }

        function test_screenshots() {
            qmlApp.answers = { userName: "alice@example.org" }
            var p = openPage()
            mouseMove(part(p, "cbUseShutwall"))
            Screenshots.save(this, mainWindow, "settings-general")
            mouseClick(part(p, "btnConnection"))
            mouseClick(part(p, "cbRecommentedEnc"))
            Screenshots.save(this, mainWindow, "settings-protocol-openvpn")
            mouseClick(part(p, "cbWireguard"))
            clientSettings.wireguardPubKey = "tv8t3l3X6lTzZ8ErFvL7y2bW1m0HnV7OqkT0s9xZrHE="
            clientSettings.wireguardId = 7
            clientSettings.wireguardUpdateTime = new Date(2026, 11, 3, 9, 5)
            Screenshots.save(this, mainWindow, "settings-protocol-wireguard")
            mouseClick(part(p, "btnAccount"))
            qmlApp.subscriptionDaysLeft(0, 4, false)
            Screenshots.save(this, mainWindow, "settings-account")
        }
    }
}
