import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/Fakes.js" as Fakes
import "../support/Screenshots.js" as Screenshots

// The main page's status strip and tab bar. The root stands in for the main page's state.
Item {
    id: mainWindow
    width: 500
    height: 650

    property var vpnState: VaxoTypes.Stopped

    Rectangle {
        anchors.fill: parent
        color: UI.backgroundColor
    }

    Component { id: featureWidget; FeatureWidget { y: 20 } }
    Component { id: tabWidget; TabWidget { } }

    readonly property color warning: "#f4c92d"
    readonly property color good: "#b9de64"
    readonly property color unknown: "#859cb3"

    TestCase {
        name: "FeatureWidget"
        when: windowShown

        function initTestCase() {
            messageLog.start()
        }

        function init() {
            messageLog.clear()
            Fakes.resetAll()
            mainWindow.vpnState = VaxoTypes.Stopped
            mouseMove(mainWindow, mainWindow.width - 5, mainWindow.height - 5)
        }

        function item(widget, name) {
            var found = findChild(widget, name)
            verify(found, name)
            return found
        }

        function statusOf(featureItem) {
            return item(featureItem, "featureStatus").text
        }

        function test_items() {
            var widget = createTemporaryObject(featureWidget, mainWindow)
            compare(widget.columns, 4)
            var names = { featureItem1: "VPN", featureItem2: "Shutwall", featureItem3: "DNS", tabItem4: "Extension" }
            for (var name in names) {
                var feature = item(widget, name)
                var label = item(feature, "featureName")
                compare(label.text, names[name])
                compare(label.font.pixelSize, 13)
                compare(label.font.family, UI.boldFontFamily)
                compare(item(feature, "featureStatus").font.pixelSize, 11)
                compare(item(feature, "featureStatus").underLineFontOnHover, true)
                compare(item(feature, "featureDot").width, 14)
                compare(item(feature, "featureDot").radius, 7)
            }
            var first = item(widget, "featureItem1")
            verify(Qt.colorEqual(first.styleWarningColor, warning))
            verify(Qt.colorEqual(first.styleGoodColor, good))
            verify(Qt.colorEqual(first.styleUnknownColor, unknown))
        }

        function test_vpn() {
            var widget = createTemporaryObject(featureWidget, mainWindow)
            var vpn = item(widget, "featureItem1")
            compare(statusOf(vpn), "Disconnected")
            verify(Qt.colorEqual(vpn.color, unknown))
            mainWindow.vpnState = VaxoTypes.Connected
            compare(statusOf(vpn), "Connected")
            verify(Qt.colorEqual(vpn.color, good))
            mainWindow.vpnState = VaxoTypes.Reconnecting
            compare(statusOf(vpn), "Disconnected")
        }

        function test_killSwitch_data() {
            return [
                { tag: "setting on at start", setting: true, texts: [], status: "Disconnected", colour: unknown },
                { tag: "setting off at start", setting: false, texts: [], status: "Disabled", colour: unknown },
                { tag: "activated", setting: true, texts: ["ks_activate_ok"], status: "Enabled", colour: good },
                { tag: "fired", setting: true, texts: ["shutwallactive"], status: "Enabled", colour: good },
                { tag: "activation failed", setting: true, texts: ["ks_activate_fail"], status: "Failed", colour: warning },
                { tag: "deactivation failed", setting: true, texts: ["ks_activate_ok", "ks_deactivate_fail"], status: "Failed", colour: warning },
                { tag: "deactivated", setting: true, texts: ["ks_activate_ok", "ks_deactivate_ok"], status: "Disconnected", colour: unknown },
                { tag: "deactivated, setting off", setting: false, texts: ["ks_activate_ok", "ks_deactivate_ok"], status: "Disabled", colour: unknown },
                { tag: "close_popup changes nothing", setting: true, texts: ["ks_activate_ok", "close_popup"], status: "Enabled", colour: good },
                { tag: "an unknown text changes nothing", setting: true, texts: ["ks_activate_ok", "ks_unknown"], status: "Enabled", colour: good }
            ]
        }

        function test_killSwitch(data) {
            clientSettings.shutWall = data.setting
            var widget = createTemporaryObject(featureWidget, mainWindow)
            var killSwitch = item(widget, "featureItem2")
            for (var i = 0; i < data.texts.length; ++i)
                shutWall.shutwallState(data.texts[i])
            compare(statusOf(killSwitch), data.status)
            verify(Qt.colorEqual(killSwitch.color, data.colour), killSwitch.color)
            if (data.texts.indexOf("ks_unknown") >= 0)
                verify(messageLog.contains("### shutWall, UNHANDLED ACTION: ks_unknown"), messageLog.lines().join("\n"))
        }

        function test_killSwitchSettingWhileStopped() {
            clientSettings.shutWall = true
            var widget = createTemporaryObject(featureWidget, mainWindow)
            var killSwitch = item(widget, "featureItem2")
            clientSettings.shutWall = false
            compare(statusOf(killSwitch), "Disabled")
            clientSettings.shutWall = true
            compare(statusOf(killSwitch), "Disconnected")
            // An active kill switch keeps its state through a change of the setting ...
            shutWall.shutwallState("ks_activate_ok")
            clientSettings.shutWall = false
            compare(statusOf(killSwitch), "Enabled")
            // ... and so does any while the tunnel is not stopped.
            shutWall.shutwallState("ks_deactivate_ok")
            mainWindow.vpnState = VaxoTypes.Connected
            clientSettings.shutWall = true
            compare(statusOf(killSwitch), "Disabled")
        }

        function test_dns_data() {
            return [
                { tag: "0 disconnected", state: 0, status: "Disconnected", busy: false, colour: unknown, link: false },
                { tag: "1 initializing", state: 1, status: "Initializing", busy: true, colour: unknown, link: false },
                { tag: "2 testing", state: 2, status: "Testing", busy: true, colour: good, link: false },
                { tag: "3 enabled", state: 3, status: "Enabled", busy: false, colour: good, link: false },
                { tag: "4 unprotected", state: 4, status: "Unprotected!", busy: false, colour: warning, link: true },
                { tag: "5 unknown", state: 5, status: "Unknown", busy: false, colour: good, link: false },
                { tag: "maintenance", state: 5, maintenance: true, status: "Unknown", busy: false, colour: unknown, link: false },
                { tag: "maintenance, enabled", state: 3, maintenance: true, status: "Enabled", busy: false, colour: unknown, link: false }
            ]
        }

        function test_dns(data) {
            qmlApp.maintenanceMode = !!data.maintenance
            var widget = createTemporaryObject(featureWidget, mainWindow)
            var dns = item(widget, "featureItem3")
            qmlApp.dnsCheckState = data.state
            compare(statusOf(dns), data.status)
            compare(item(dns, "featureBusy").visible, data.busy)
            compare(item(dns, "featureDot").visible, !data.busy)
            verify(Qt.colorEqual(dns.color, data.colour), dns.color)
            compare(dns.linkEnabled, data.link)
            verify(Qt.colorEqual(item(dns, "featureStatus").color, data.link ? UI.linkColor : UI.defaultFontColor))
            mouseClick(item(dns, "featureStatus"))
            compare(qmlApp.callsOf("openUrl").length, data.link ? 1 : 0)
        }

        function test_dnsLeakLink() {
            qmlApp.answers = { webSiteAddress: "https://vaxo.example/", dnsLeakIps: "10.0.0.1, 192.168.1.1&x=1" }
            var widget = createTemporaryObject(featureWidget, mainWindow)
            qmlApp.dnsCheckState = 4
            mouseClick(item(item(widget, "featureItem3"), "featureStatus"))
            compare(qmlApp.callsOf("openUrl")[0].args,
                    ["https://vaxo.example/dns-leak-test?ips=10.0.0.1%2C%20192.168.1.1%26x%3D1"])
        }

        function test_extension() {
            var widget = createTemporaryObject(featureWidget, mainWindow)
            var extension = item(widget, "tabItem4")
            compare(statusOf(extension), "Not installed")
            qmlApp.browserExtensionInstalled = true
            compare(statusOf(extension), "Installed")
            verify(Qt.colorEqual(extension.color, good))
        }

        function test_screenshot() {
            qmlApp.dnsCheckState = 4
            shutWall.shutwallState("ks_activate_fail")
            var widget = createTemporaryObject(featureWidget, mainWindow)
            mainWindow.vpnState = VaxoTypes.Connected
            shutWall.shutwallState("ks_activate_fail")
            qmlApp.browserExtensionInstalled = true
            waitForRendering(widget)
            Screenshots.save(this, widget, "feature-widget-warnings")
        }
    }

    TestCase {
        name: "TabWidget"
        when: windowShown

        function test_look() {
            var tabs = createTemporaryObject(tabWidget, mainWindow)
            compare(tabs.height, UI.headerHeight)
            verify(Qt.colorEqual(tabs.color, UI.headerColor))
            compare(tabs.settingsIndex, 3)
            compare(tabs.prevIndex, -1)
            compare(tabs.openSettings, false)
            compare(tabs.selectedIndex, 0)
            compare(tabs.state, "show")
            var settings = findChild(tabs, "btnSettings")
            compare(settings.width, 50)
            compare(settings.opacity, 0.99)
            var texts = { tabConnection: "Connection", tabStatistics: "Statistics", tabSupport: "Support" }
            for (var name in texts) {
                var tab = findChild(tabs, name)
                var label = findChild(tab, "tabLabel")
                compare(label.text, texts[name])
                verify(Qt.colorEqual(label.color, "white"))
                compare(label.font.bold, name === "tabConnection")
            }
        }

        function test_selectIndex() {
            var tabs = createTemporaryObject(tabWidget, mainWindow)
            tabs.selectIndex(2)
            compare(tabs.selectedIndex, 2)
            compare(tabs.state, "show")
            tabs.selectIndex(3)
            compare(tabs.selectedIndex, 3)
            compare(tabs.prevIndex, 2)
            compare(tabs.openSettings, true)
            compare(tabs.state, "hide")
            tryCompare(findChild(tabs, "tabStrip"), "width", 0)
            tabs.setInitialState()
            compare(tabs.selectedIndex, 0)
            compare(tabs.prevIndex, -1)
            compare(tabs.openSettings, false)
            compare(tabs.state, "show")
            tryCompare(findChild(tabs, "tabStrip"), "width", tabs.width - 50)
        }
    }
}
