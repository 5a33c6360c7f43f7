import QtQml 2.11

// Stands in for the settings object (context property clientSettings). Property names, types
// and notify signals follow the real class; the contract test keeps them in step.
FakeObject {
    property bool shutWall: true
    property bool connectOnStartup: false
    property bool verboseConnectionMessage: true
    property bool runClientInTray: true
    property bool tcp: false
    property bool winTun: true
    property bool launchOnStartup: true
    property bool enableNotifications: true
    property bool enableBetaUpdates: false
    property string location: ""
    property string serverName: ""
    property int addon: 0
    property double connectionFeedbackTimestamp: 0
    property int encryption: 1
    property bool encryptionDefault: true
    property bool sendLogs: false
    property bool wireguardUse: false
    property string wireguardPubKey: ""
    property int wireguardId: 0
    property string wireguardIPv4: ""
    property date wireguardUpdateTime
    property int wireguardUpdatePeriod: 14
    property bool isSystemTrayAvailable: true
    property bool wireguardRegenTest: false

    // The real class names two notify signals apart from their properties.
    signal wireguardPubChanged(string wireguardPub)
    signal systemTrayAvailableChanged(bool isSystemTrayAvailable)

    onWireguardPubKeyChanged: wireguardPubChanged(wireguardPubKey)
    onIsSystemTrayAvailableChanged: systemTrayAvailableChanged(isSystemTrayAvailable)

    // Writes every key (the real one to its store); recorded.
    function save() { return record("save", arguments) }
}
