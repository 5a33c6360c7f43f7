import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// The connection view while the tunnel is down: where to connect (automatically, the best
// server of a country, or one server), with which add-on, and the "Connect" button. The choices
// are the settings location, serverName and addon.
Column {
    id: serverSelectionColumn

    property bool waitingConnection: false
    property bool haveAddons: false
    property alias active: connectButton.enabled

    signal connectToVpnClicked()
    signal waitWgKeys()

    // Runs callback once, ms milliseconds from now.
    function delay(ms, callback) {
        delayTimer.callback = callback
        delayTimer.interval = ms
        delayTimer.restart()
    }

    function connectClicked() {
        if (clientSettings.wireguardUse && clientSettings.wireguardId <= 0) {
            waitWgKeys()
            waitingConnection = true
            delay(3000, function () { serverSelectionColumn.waitingConnection = false })
            return
        }
        if (qmlApp.delayedConnection) {
            // Without pings there is no best server yet: connect once they are in.
            d.connectWhenPingsReady = true
            waitingConnection = true
            return
        }
        connectToVpnClicked()
    }

    function setAddonIndex(index) {
        if (index === addonComboBox.currentIndex)
            return
        addonComboBox.currentIndex = index
        locationTypeComboBox.saveCurrentLocation()
    }

    spacing: 15
    topPadding: 35

    // The boxes start at their first row; over models that are built already that row is not
    // the user's choice. They store from here on, once they show the stored choices.
    Component.onCompleted: {
        d.showStoredLocation()
        d.showStoredServer()
        d.showStoredAddon()
        d.completed = true
    }

    QtObject {
        id: d

        property bool completed: false

        function showStoredLocation() {
            locationTypeComboBox.currentIndex = dataCenterListModel.indexFromUserData(clientSettings.location)
            locationTypeComboBox.reloadImage(locationTypeComboBox.currentIndex)
        }

        function showStoredServer() {
            var index = serverListModel.validateIndex(serverListModel.indexFromFeaturedText(clientSettings.serverName))
            if (index !== serverSelectionComboBox.currentIndex)
                serverSelectionComboBox.currentIndex = index
            // A reset of the list keeps the box's row number: the row under it may be new.
            serverSelectionComboBox.reloadImage(serverSelectionComboBox.currentIndex)
        }

        function showStoredAddon() {
            addonComboBox.currentIndex = addonListModel.indexFromUserData(clientSettings.addon)
        }

        // Set only by a press that waits for the first pings (a press waiting for WireGuard keys
        // must not connect when the pings arrive).
        property bool connectWhenPingsReady: false
        readonly property int boxWidth: 400
    }

    VaxoComboBox {
        id: locationTypeComboBox
        objectName: "locationTypeComboBox"

        function saveCurrentLocation() {
            if (!d.completed)
                return
            var location = model.userData(currentIndex)
            // The lone "Updating..." row of a model not built yet names no location.
            if (location !== "" && model.rowCount() > 1)
                clientSettings.location = location
        }

        anchors.horizontalCenter: parent.horizontalCenter
        width: d.boxWidth
        model: dataCenterListModel
        onCurrentIndexChanged: {
            serverSelectionComboBox.visible = currentIndex !== 0 && currentIndex === model.rowCount() - 1
            saveCurrentLocation()
        }

        Connections {
            target: dataCenterListModel
            function onModelUpdated() {
                d.showStoredLocation()
            }
        }
    }

    VaxoComboBox {
        id: serverSelectionComboBox
        objectName: "serverSelectionComboBox"
        anchors.horizontalCenter: parent.horizontalCenter
        width: d.boxWidth
        extendedMode: true
        visible: false
        model: serverListModel
        onCurrentIndexChanged: {
            // A data-centre heading is never a choice: the list moves on to a server first.
            if (!d.completed || model.validateIndex(currentIndex) !== currentIndex)
                return
            var name = model.featuredText(currentIndex)
            if (name !== "")
                clientSettings.serverName = name
        }

        Connections {
            target: serverListModel
            function onModelUpdated() {
                d.showStoredServer()
            }
        }
    }

    VaxoComboBox {
        id: addonComboBox
        objectName: "addonComboBox"

        property int prevAddon: -1

        anchors.horizontalCenter: parent.horizontalCenter
        width: d.boxWidth
        pixmapsListViewEnabled: false
        pixmapControlEnabled: false
        visible: serverSelectionColumn.haveAddons
        model: addonListModel
        onCurrentIndexChanged: {
            var addon = model.userData(currentIndex)
            if (!d.completed || addon < 0)
                return
            clientSettings.addon = addon
            dataCenterListModel.changeConnectionType(addon)
            serverListModel.changeConnectionType(addon)
        }

        Connections {
            target: clientSettings
            // Add-ons travel over OpenVPN only: WireGuard puts the choice aside until it is
            // switched off again.
            function onWireguardUseChanged() {
                if (clientSettings.wireguardUse) {
                    addonComboBox.prevAddon = addonComboBox.currentIndex
                    serverSelectionColumn.setAddonIndex(addonListModel.indexFromUserData(0))
                } else {
                    var index = addonComboBox.prevAddon > 0 ? addonComboBox.prevAddon : 0
                    addonComboBox.prevAddon = -1
                    serverSelectionColumn.setAddonIndex(index)
                }
            }
        }

        Connections {
            target: addonListModel
            function onModelUpdated() {
                d.showStoredAddon()
            }
        }

        Connections {
            target: qmlApp
            function onUserAddonsChanged(haveAddons) {
                serverSelectionColumn.haveAddons = haveAddons
            }
        }
    }

    Timer {
        id: delayTimer

        property var callback: null

        repeat: false
        onTriggered: {
            var callback = delayTimer.callback
            delayTimer.callback = null
            if (callback)
                callback()
        }
    }

    ConnectionButton {
        id: connectButton
        objectName: "btnConnect"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr("Connect")
        busy: serverSelectionColumn.waitingConnection
        enabled: qmlApp.connectionPossible && !busy
        onClicked: serverSelectionColumn.connectClicked()
    }

    Connections {
        target: mainWindow
        function onGlobalMouseAreaClicked() {
            locationTypeComboBox.popup.close()
            serverSelectionComboBox.popup.close()
            addonComboBox.popup.close()
        }
    }

    Connections {
        target: qmlApp
        function onDelayedConnectionChanged() {
            if (qmlApp.delayedConnection || !serverSelectionColumn.waitingConnection || !d.connectWhenPingsReady)
                return
            d.connectWhenPingsReady = false
            serverSelectionColumn.waitingConnection = false
            serverSelectionColumn.connectToVpnClicked()
        }
    }
}
