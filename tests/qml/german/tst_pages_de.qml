import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../fakes/StatisticData.js" as StatisticData
import "../support/Screenshots.js" as Screenshots

// The settings, statistics and support pages in German (run with VAXO_QML_TEST_LANGUAGE=de):
// their texts are translated, none is cut off, and the pages still fit the window.
Rectangle {
    id: mainWindow
    width: 500
    height: 650
    color: UI.backgroundColor

    property var vpnState: VaxoTypes.Stopped

    Rectangle {
        width: parent.width
        height: UI.headerHeight
        color: UI.headerColor
    }

    Component {
        id: settingsPage
        SettingsPage {
            y: UI.headerHeight
            width: mainWindow.width
            height: mainWindow.height - UI.headerHeight
        }
    }
    Component {
        id: supportPage
        SupportPage {
            y: UI.headerHeight
            width: mainWindow.width
        }
    }
    Component {
        id: statisticsPage
        StatisticsPage {
            y: UI.headerHeight
            width: mainWindow.width
        }
    }

    TestCase {
        name: "PagesInGerman"
        when: windowShown

        function initTestCase() {
            compare(testLanguage, "de")
        }

        function init() {
            mouseMove(mainWindow, mainWindow.width - 5, 5)
            qmlApp.maintenanceMode = false
            qmlApp.answers = { userName: "alice@example.org" }
            clientSettings.wireguardUse = false
            clientSettings.encryptionDefault = true
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function verifyWhole(label) {
            verify(!label.truncated, "\"" + label.text + "\" is cut off")
            verify(label.x + label.contentWidth <= label.parent.width, "\"" + label.text + "\" runs out of its row")
        }

        function test_settingsPage() {
            var p = createTemporaryObject(settingsPage, mainWindow)
            tryVerify(function () { return findChild(p, "cbEnableBetaUpdates") && findChild(p, "cbOpenVPN") })
            compare(part(p, "settingsHeader").text, "Einstellungen")
            var expected = {
                cbUseShutwall: "Shutwall aktivieren", cbUseIPv6: "IPv6 aktivieren",
                cbLaunchOnStart: "VAXO-Client beim Systemstart öffnen",
                cbConnectOnStart: "Beim Start des Clients mit VAXO verbinden",
                cbVerboseConnection: "Ausführliche Meldung beim Verbinden anzeigen",
                cbRunInTray: "In den Infobereich minimieren", cbEnableNotifications: "Benachrichtigungen aktivieren",
                cbEnableBetaUpdates: "Beta-Updates erhalten"
            }
            for (var name in expected) {
                var label = part(p, "label_" + name)
                compare(label.text, expected[name])
                verify(!label.truncated, label.text)
            }
            Screenshots.save(this, mainWindow, "settings-general-de")

            mouseClick(part(p, "btnConnection"))
            mouseClick(part(p, "cbRecommentedEnc"))
            var connection = ["cbWireguard", "cbOpenVPN", "cbUseTCP", "cbUseCompression", "cbRecommentedEnc", "cbStrongEnc"]
            for (var i = 0; i < connection.length; ++i)
                verify(!part(p, "label_" + connection[i]).truncated, connection[i])
            compare(part(p, "label_cbStrongEnc").text, "Stärkste Verschlüsselung verwenden")
            Screenshots.save(this, mainWindow, "settings-protocol-de")

            mouseClick(part(p, "cbWireguard"))
            compare(part(p, "publicKeyLabel").text, "Nicht registriert")
            compare(part(p, "periodLabel").text, "14 Tage")
            Screenshots.save(this, mainWindow, "settings-wireguard-de")

            mouseClick(part(p, "btnAccount"))
            qmlApp.subscriptionDaysLeft(0, 3, false)
            compare(part(p, "userInfoLabel").text, "Benutzername: alice@example.org ")
            compare(part(p, "subscriptionInfoLabel").text.replace(/<[^>]*>/g, ""), "Kein aktives Abonnement - Abonnement kaufen")
            compare(part(p, "btnLogout").text, "Abmelden")
            Screenshots.save(this, mainWindow, "settings-account-de")
        }

        function test_supportPage() {
            var p = createTemporaryObject(supportPage, mainWindow)
            compare(part(p, "btnSendMessage").text, "Nachricht senden")
            compare(part(p, "attachLogsLabel").text, "Protokolle und Diagnosedaten anhängen")
            compare(part(p, "btnShowLogs").text, "Protokolle anzeigen")
            var field = part(p, "emailField")
            field.forceActiveFocus()
            keyClick("a")
            compare(part(p, "emailError").text, "Bitte geben Sie eine gültige E-Mail-Adresse ein.")
            var area = part(p, "messageArea").edit
            area.forceActiveFocus()
            keyClick("b")
            compare(part(p, "messageError").text, "Die Nachricht muss mindestens 5 Zeichen lang sein.")
            qmlApp.subscriptionDaysLeft(12, 0, true)
            compare(part(p, "subscriptionLabel").text, "Abonnement: 12 Tage")
            verifyWhole(part(p, "attachLogsLabel"))
            verify(part(p, "btnShowLogs").contentItem.contentWidth <= part(p, "btnShowLogs").width - 10)
            verify(p.y + p.height <= mainWindow.height, "the page fits the window: " + (p.y + p.height))
            Screenshots.save(this, mainWindow, "support-page-de")

            qmlApp.maintenanceMode = true
            verify(part(p, "maintenanceNotice").text.indexOf("Wenn Sie Fragen haben") >= 0)
            Screenshots.save(this, mainWindow, "support-maintenance-de")
        }

        function test_statisticsPage() {
            var mb = 1048576
            var hourIn = StatisticData.series(59, function (i) { return (i % 20) * mb / 10 })
            var hourOut = StatisticData.series(59, function (i) { return mb / 8 })
            statistic.oneHourTraffic = StatisticData.traffic(hourIn, hourOut)
            statistic.oneDayTraffic = StatisticData.traffic(StatisticData.series(1439, function (i) { return i > 1200 ? mb / 2 : 0 }),
                                                            StatisticData.series(1439, function (i) { return i > 1200 ? mb / 10 : 0 }))
            var p = createTemporaryObject(statisticsPage, mainWindow)
            compare(part(p, "hourHeader").text, "Letzte 60 Minuten")
            compare(part(p, "dayHeader").text, "Letzte 24 Stunden")
            var day = part(p, "dayChartLoader")
            tryVerify(function () { return day.item && day.item.chartRenderHandler && day.item.chartAnimationProgress === 1 }, 5000)
            var tip = day.item.tooltipOf(280)
            compare(tip.rows[0].text.split(":")[0], "Empfangen")
            compare(tip.rows[1].text.split(":")[0], "Gesendet")
            // Day names and months in German.
            var german = Qt.locale("de_DE")
            var end = day.item.pointTime(day.item.chartRenderHandler.time, 280, 288, 300)
            compare(tip.title[0], end.toLocaleString(german, "dddd, MMM dd"))
            Screenshots.save(this, mainWindow, "statistics-page-de")
        }
    }
}
