import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// The settings themselves, by section: 1 General, 2 Account, 3 Protocol (the protocol choice,
// then the OpenVPN connection settings or the WireGuard key). Every switch writes its setting
// at once; the IPv6 and compression switches ask the account and follow its answer.
Item {
    id: body

    property bool loggedIn: false
    property int currentIndex: 1
    // How long "Regenerate key" stays disabled after a key was renewed.
    property int regenerationPause: 10000

    signal wgRegenerationClick()
    signal logout()

    function showSettings(index) {
        currentIndex = index
    }

    function entry(name, setting, activated, faqKey, testObjectName, networkApi) {
        return {
            name: name,
            setting: setting,
            visibleElement: true,
            activated: activated,
            faqUrl: qmlApp.localizedUrl(faqKey),
            testObjectName: testObjectName,
            networkApi: networkApi
        }
    }

    // Builds a list's rows, or where the list holds the same rows, brings them up to date in
    // place: its switches stay where the user sees them.
    function fill(list, entries) {
        var model = list.model
        model.modelCompleted = false
        var same = model.count === entries.length
        for (var i = 0; same && i < entries.length; ++i)
            same = model.get(i).setting === entries[i].setting
        if (!same) {
            model.clear()
            for (i = 0; i < entries.length; ++i)
                model.append(entries[i])
        } else {
            for (i = 0; i < entries.length; ++i) {
                model.set(i, entries[i])
                list.setChecked(i, entries[i].activated)
            }
        }
        model.modelCompleted = true
    }

    function updateGeneralModel() {
        fill(generalList, [
            entry(qsTr("Activate shutwall"), "shutWall", clientSettings.shutWall, "shutWall", "cbUseShutwall", false),
            entry(qsTr("Activate IPv6"), "ipv6", qmlApp.settingsIPv6, "ipv6", "cbUseIPv6", true),
            entry(qsTr("Launch VAXO client on boot"), "launchOnStartup", clientSettings.launchOnStartup,
                  "launchOnStartup", "cbLaunchOnStart", false),
            entry(qsTr("Connect to VAXO when client starts"), "connectOnStartup", clientSettings.connectOnStartup,
                  "connectOnStartup", "cbConnectOnStart", false),
            entry(qsTr("Display verbose message upon connection"), "verboseConnectionMessage",
                  clientSettings.verboseConnectionMessage, "verboseConnectionMessage", "cbVerboseConnection", false),
            entry(qsTr("Minimize to system tray"), "runClientInTray", clientSettings.runClientInTray,
                  "runClientInTray", "cbRunInTray", false),
            entry(qsTr("Enable notifications"), "enableNotifications", clientSettings.enableNotifications,
                  "enableNotifications", "cbEnableNotifications", false),
            entry(qsTr("Receive beta updates"), "enableBetaUpdates", clientSettings.enableBetaUpdates,
                  "enableBetaUpdates", "cbEnableBetaUpdates", false)
        ])
    }

    function updateConnectionModel() {
        var entries = [
            entry(qsTr("Connect using TCP 443"), "tcp", clientSettings.tcp, "tcp", "cbUseTCP", false),
            entry(qsTr("Activate compression"), "compression", qmlApp.settingsCompression, "compression",
                  "cbUseCompression", true),
            entry(qsTr("Use recommended encryption suite"), "encryptionDefault", clientSettings.encryptionDefault,
                  "encryptionRecomended", "cbRecommentedEnc", false),
            entry(qsTr("Use strongest encryption"), "encryption", clientSettings.encryption === Settings.Aes256Gcm,
                  "encryption", "cbStrongEnc", false)
        ]
        // The recommended suite overrides the cipher: the choice shows only without it.
        entries[3].visibleElement = !clientSettings.encryptionDefault
        if (Qt.platform.os === "windows")
            entries.push(entry(qsTr("Use WinTun driver"), "winTun", clientSettings.winTun, "winTun", "cbUseWinTun", false))
        fill(connectionList, entries)
    }

    function updateWireguardModel() {
        fill(wireguardList, [
            entry(qsTr("Connect using WireGuard"), "wireguardUse", clientSettings.wireguardUse, "useWireguard",
                  "cbWireguard", false),
            entry(qsTr("Connect using OpenVPN"), "openVpnUse", !clientSettings.wireguardUse, "useOpenVPN",
                  "cbOpenVPN", false)
        ])
    }

    // A plain setting's switch: the settings object stores the value.
    function writeSetting(model, uid, enable) {
        var setting = model.get(uid).setting
        model.setProperty(uid, "activated", enable)
        clientSettings[setting] = enable
        // These two keys are kept only by a full save: the switch still writes at once.
        if (setting === "enableNotifications" || setting === "enableBetaUpdates")
            clientSettings.save()
    }

    // An account-side switch: asks the account unless it already holds that value.
    function requestAccountSetting(list, uid, enable) {
        var setting = list.model.get(uid).setting
        if (setting === "ipv6") {
            if (enable === qmlApp.settingsIPv6)
                return
            list.setProcessState(uid)
            qmlApp.requestSetIPv6(enable)
        } else if (setting === "compression") {
            if (enable === qmlApp.settingsCompression)
                return
            list.setProcessState(uid)
            qmlApp.requestSetCompression(enable)
        } else {
            console.log("AccountSettings: unknown event")
        }
    }

    // The account's answer: the switch shows it, the row is no longer busy.
    function accountSettingChanged(list, setting, value) {
        for (var uid = 0; uid < list.count; ++uid) {
            if (list.model.get(uid).setting === setting) {
                list.setChecked(uid, value)
                list.setFinishedState(uid)
            }
        }
    }

    function keyRegistered() {
        return clientSettings.wireguardId > 0 && clientSettings.wireguardPubKey !== ""
    }

    function formatKeyTime(time) {
        return time.toLocaleString(Qt.locale(), "MMM d',' HH':'mm")
    }

    function nextRefreshKeyDate() {
        var time = clientSettings.wireguardUpdateTime
        if (!keyRegistered() || isNaN(time.getTime()) || time.getTime() <= 0) {
            nextRefreshLabel.text = "-"
            return
        }
        var unit = clientSettings.wireguardRegenTest ? 60 * 1000 : 24 * 60 * 60 * 1000
        nextRefreshLabel.text = formatKeyTime(new Date(time.getTime() + clientSettings.wireguardUpdatePeriod * unit))
    }

    Component.onCompleted: {
        updateGeneralModel()
        updateConnectionModel()
        updateWireguardModel()
        nextRefreshKeyDate()
    }

    ListModel {
        id: generalSettingsModel
        property bool modelCompleted: false
    }

    ListModel {
        id: connectionSettingsModel
        property bool modelCompleted: false
    }

    ListModel {
        id: wireguardSettingsListModel
        property bool modelCompleted: false
    }

    Connections {
        target: qmlApp
        function onSettingsIPv6Changed() {
            body.accountSettingChanged(generalList, "ipv6", qmlApp.settingsIPv6)
        }
        function onSettingsCompressionChanged() {
            body.accountSettingChanged(connectionList, "compression", qmlApp.settingsCompression)
        }
        function onLoginFinished(success, networkErrorCode) {
            body.loggedIn = success
        }
        function onSubscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring) {
            userInfoLabel.text = qsTr("Username: %1 ").arg(qmlApp.userName())
            subscriptionInfoLabel.setDaysLeft(daysLeft, preciseMinsLeft)
        }
        function onSetKeyInfo(success, networkErrorCode, keyID, ipv4, ipv6, allowedDevices) {
            regenerateButton.busy = false
            if (success)
                regenerateButton.delay(body.regenerationPause, function () { regenerateButton.enabled = true })
            else
                regenerateButton.enabled = true
            body.nextRefreshKeyDate()
        }
    }

    Connections {
        target: clientSettings
        function onWireguardUseChanged() {
            body.updateWireguardModel()
        }
        function onWireguardUpdateTimeChanged() {
            body.nextRefreshKeyDate()
        }
        function onWireguardUpdatePeriodChanged() {
            body.nextRefreshKeyDate()
        }
    }

    // 1: General
    Column {
        objectName: "generalSection"
        width: parent.width
        visible: body.currentIndex === 1

        SettingsListView {
            id: generalList
            objectName: "generalList"
            model: generalSettingsModel
            onChecked: {
                if (!generalSettingsModel.modelCompleted)
                    return
                if (generalSettingsModel.get(uid).networkApi)
                    body.requestAccountSetting(generalList, uid, enable)
                else
                    body.writeSetting(generalSettingsModel, uid, enable)
            }
        }
    }

    // 2: Account
    Column {
        objectName: "accountSection"
        width: parent.width
        leftPadding: 9
        topPadding: 10
        spacing: 10
        visible: body.currentIndex === 2

        VaxoLabel {
            id: userInfoLabel
            objectName: "userInfoLabel"
            text: " - "
            color: "#213853"
        }

        SubscriptionLabel {
            id: subscriptionInfoLabel
            objectName: "subscriptionInfoLabel"
            color: "#213853"
        }

        VaxoButton {
            objectName: "btnLogout"
            text: qsTr("Log out")
            width: 150
            onClicked: body.logout()
        }
    }

    // 3: Protocol
    Column {
        objectName: "protocolSection"
        width: parent.width
        spacing: 10
        visible: body.currentIndex === 3

        SettingsListView {
            id: wireguardList
            objectName: "wireguardList"
            model: wireguardSettingsListModel
            onChecked: {
                if (!wireguardSettingsListModel.modelCompleted)
                    return
                // The two choices exclude each other.
                var useWireguard = wireguardSettingsListModel.get(uid).setting === "wireguardUse" ? enable : !enable
                clientSettings.wireguardUse = useWireguard
                body.updateWireguardModel()
            }
        }

        SettingsListView {
            id: connectionList
            objectName: "connectionList"
            model: connectionSettingsModel
            visible: !clientSettings.wireguardUse
            onChecked: {
                if (!connectionSettingsModel.modelCompleted || uid >= switchItems.length)
                    return
                var setting = connectionSettingsModel.get(uid).setting
                if (connectionSettingsModel.get(uid).networkApi) {
                    body.requestAccountSetting(connectionList, uid, enable)
                } else if (setting === "encryption") {
                    clientSettings.encryption = enable ? Settings.Aes256Gcm : Settings.Aes128Gcm
                    connectionSettingsModel.setProperty(uid, "activated", enable)
                } else {
                    body.writeSetting(connectionSettingsModel, uid, enable)
                    if (setting === "encryptionDefault")
                        body.updateConnectionModel()
                }
            }
        }

        Column {
            id: wireguardView
            objectName: "wireguardView"
            width: parent.width
            leftPadding: 9
            spacing: 10
            visible: clientSettings.wireguardUse

            Row {
                spacing: 5

                VaxoLabel {
                    text: qsTr("Regenerate key every")
                    color: "#213853"
                }

                VaxoLabel {
                    objectName: "periodLabel"
                    color: "#213853"
                    font.family: UI.boldFontFamily
                    font.bold: UI.boldFont
                    text: {
                        var value = periodSlider.value
                        var unit = clientSettings.wireguardRegenTest ? (value === 1 ? qsTr("minute") : qsTr("minutes"))
                                                                     : (value === 1 ? qsTr("day") : qsTr("days"))
                        return "%1 %2".arg(value).arg(unit)
                    }
                }
            }

            VaxoSlider {
                id: periodSlider
                objectName: "periodSlider"
                width: 400
                from: 1
                to: 28
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: clientSettings.wireguardUpdatePeriod
                onMoved: clientSettings.wireguardUpdatePeriod = value
            }

            BusyButton {
                id: regenerateButton
                objectName: "btnWgRegenerate"
                text: qsTr("Regenerate key")
                width: 200

                function delay(ms, callback) {
                    delayTimer.callback = callback
                    delayTimer.interval = ms
                    delayTimer.restart()
                }

                onClicked: {
                    body.wgRegenerationClick()
                    body.nextRefreshKeyDate()
                    qmlApp.vpnInfoRetry()
                    busy = true
                    enabled = false
                }

                Timer {
                    id: delayTimer
                    property var callback: null
                    repeat: false
                    onTriggered: if (callback) callback()
                }
            }

            HeaderLabel {
                text: qsTr("WireGuard details")
                width: wireguardView.width - wireguardView.leftPadding
            }

            Row {
                id: publicKeyRow
                spacing: 5
                VaxoLabel {
                    id: publicKeyCaption
                    text: qsTr("Public key: ")
                    color: "#213853"
                }
                // The whole key, on a second line where a longer caption leaves no room for it.
                VaxoLabel {
                    objectName: "publicKeyLabel"
                    width: wireguardView.width - wireguardView.leftPadding - publicKeyCaption.width - publicKeyRow.spacing
                    wrapMode: Text.WrapAnywhere
                    text: body.keyRegistered() ? clientSettings.wireguardPubKey : qsTr("Unregistered")
                    color: "#213853"
                }
            }

            Row {
                spacing: 5
                VaxoLabel {
                    text: qsTr("Generated on: ")
                    color: "#213853"
                }
                VaxoLabel {
                    objectName: "generatedOnLabel"
                    text: body.keyRegistered() && clientSettings.wireguardUpdateTime.getTime() > 0
                          ? body.formatKeyTime(clientSettings.wireguardUpdateTime) : "-"
                    color: "#213853"
                }
            }

            Row {
                spacing: 5
                VaxoLabel {
                    text: qsTr("Next refresh on: ")
                    color: "#213853"
                }
                VaxoLabel {
                    id: nextRefreshLabel
                    objectName: "nextRefreshLabel"
                    text: "-"
                    color: "#213853"
                }
            }
        }
    }
}
