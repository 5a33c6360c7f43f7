import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// The status strip over the connection view: tunnel, kill switch, DNS-leak protection and
// browser extension.
Grid {
    id: featureWidget

    // The service's DNS-leak test page for the servers the last check saw.
    function dnsLeakTestUrl() {
        var site = qmlApp.webSiteAddress().replace(/\/+$/, "")
        return site + "/dns-leak-test?ips=" + encodeURIComponent(qmlApp.dnsLeakIps())
    }

    columns: 4
    leftPadding: UI.pageOffset
    rightPadding: UI.pageOffset
    width: parent ? parent.width : UI.windowMinimumWidth

    readonly property real itemWidth: (width - leftPadding - rightPadding) / columns

    FeatureItem {
        id: featureItem1
        objectName: "featureItem1"
        width: featureWidget.itemWidth
        text: qsTr("VPN")
        status: [qsTr("Disconnected"), qsTr("Connected")]
        statusIndex: mainWindow.vpnState === VaxoTypes.Connected ? 1 : 0
    }

    FeatureItem {
        id: featureItem2
        objectName: "featureItem2"

        function updateStateFromSettings() {
            statusIndex = clientSettings.shutWall ? 3 : 0
        }

        width: featureWidget.itemWidth
        text: qsTr("Shutwall")
        status: [qsTr("Disabled"), qsTr("Enabled"), qsTr("Failed"), qsTr("Disconnected")]
        warningState: statusIndex === 2
        color: statusIndex === 2 ? styleWarningColor
             : statusIndex === 1 ? styleGoodColor
             : styleUnknownColor
        Component.onCompleted: updateStateFromSettings()

        Connections {
            target: shutWall
            function onShutwallState(state) {
                switch (state) {
                case "ks_deactivate_ok":
                    featureItem2.updateStateFromSettings()
                    break
                case "ks_activate_ok":
                case "shutwallactive":
                    featureItem2.statusIndex = 1
                    break
                case "ks_activate_fail":
                case "ks_deactivate_fail":
                    featureItem2.statusIndex = 2
                    break
                case "close_popup":
                    break
                default:
                    console.log("### shutWall, UNHANDLED ACTION: " + state)
                }
            }
        }

        Connections {
            target: clientSettings
            function onShutWallChanged() {
                if (mainWindow.vpnState === VaxoTypes.Stopped
                        && (featureItem2.statusIndex === 0 || featureItem2.statusIndex === 3))
                    featureItem2.updateStateFromSettings()
            }
        }
    }

    FeatureItem {
        id: featureItem3
        objectName: "featureItem3"
        width: featureWidget.itemWidth
        text: qsTr("DNS")
        status: [qsTr("Disconnected"), qsTr("Initializing"), qsTr("Testing"), qsTr("Enabled"),
                 qsTr("Unprotected!"), qsTr("Unknown")]
        statusIndex: qmlApp.dnsCheckState
        checkingState: statusIndex === 1 || statusIndex === 2
        warningState: statusIndex === 4
        color: statusIndex === 4 ? styleWarningColor
             : (statusIndex === 0 || statusIndex === 1 || qmlApp.maintenanceMode) ? styleUnknownColor
             : styleGoodColor
        linkEnabled: statusIndex === 4
        linkColor: statusIndex === 4 ? UI.linkColor : UI.defaultFontColor
        onClicked: qmlApp.openUrl(featureWidget.dnsLeakTestUrl())
    }

    FeatureItem {
        id: tabItem4
        objectName: "tabItem4"
        width: featureWidget.itemWidth
        text: qsTr("Extension")
        status: [qsTr("Not installed"), qsTr("Installed")]
        statusIndex: qmlApp.browserExtensionInstalled ? 1 : 0
    }
}
