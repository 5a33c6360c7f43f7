import QtQml 2.11

// Stands in for the QML controller (context property qmlApp): its published properties and
// signals, and the invokables the pages call, each recorded (FakeObject.calls) and answering
// FakeObject.answers or a harmless default. Tests set the properties and emit the signals.
FakeObject {
    property int dnsCheckState: 0
    property string protocolName: ""
    property string addonName: ""
    property int allowedDevices: 0
    property string serverName: ""
    property string ipv4: ""
    property string ipv6: ""
    property string countryFlagSource: ""
    property bool browserExtensionInstalled: false
    property string counterTimer: ""
    property bool settingsIPv6: false
    property bool settingsCompression: false
    property bool maintenanceMode: false
    property bool connectionPossible: true
    property bool delayedConnection: false

    signal credentialsDataReaded(string userName, string password)
    signal counterTimerTakeLonger(bool step)
    signal supportMessageSent(bool success, int networkErrorCode)
    signal connectionMessageSent(bool success, int networkErrorCode)
    signal internetConnectionStatus(bool connected)
    signal prepareWireguard(var availableKeys)
    signal setKeyInfo(bool success, int networkErrorCode, int keyID, string ipv4, string ipv6, int allowedDevices)
    signal loginFinished(bool success, int networkErrorCode)
    signal subscriptionDaysLeft(int daysLeft, int preciseMinsLeft, bool recurring)
    signal userAddonsChanged(bool haveAddons)
    signal daemonStateChanged(bool ready)
    signal showExitDialog()
    signal showUpdateDialog(string newVersion)
    signal showVPNInfo(string info)
    signal wireGuardNeedReconnection()
    signal acceptedExit()
    signal acceptedUpdate()

    function connectToVpn(manually) { return record("connectToVpn", arguments) }
    function disconnectFromVpn(forReconnection) { return record("disconnectFromVpn", arguments) }
    function removeShutWall() { return record("removeShutWall", arguments) }
    function forceDisconnectIfDaemonIsStopped() { return record("forceDisconnectIfDaemonIsStopped", arguments) }
    function processRegularEvents() { return record("processRegularEvents", arguments) }
    function startIddleTimer() { return record("startIddleTimer", arguments) }
    function checkSubscription() { return record("checkSubscription", arguments) }
    function canShowConnectionFeedbackPopup() { return record("canShowConnectionFeedbackPopup", arguments, false) }
    function connectionFeedback(goodFeedback, message) { return record("connectionFeedback", arguments) }
    function exitDialogResult(needExit) { return record("exitDialogResult", arguments) }
    function updateDialogResult(needUpdate) { return record("updateDialogResult", arguments) }
    function onConnectedToVpn() { return record("onConnectedToVpn", arguments) }
    function startCounterTimer(minSecDisplayFormat) { return record("startCounterTimer", arguments) }
    function stopCounterTimer() { return record("stopCounterTimer", arguments) }
    function supportFeedback(email, message, attachLogs) { return record("supportFeedback", arguments) }
    function vpnInfoRetry() { return record("vpnInfoRetry", arguments) }
    function expireGapMins() { return record("expireGapMins", arguments, 10) }
    function localizedUrl(keyword) { return record("localizedUrl", arguments, "https://example.invalid/" + keyword) }
    function openUrl(url) { return record("openUrl", arguments, true) }
    function login(user, password, automatic) { return record("login", arguments, true) }
    function checkInternetConnection() { return record("checkInternetConnection", arguments) }
    function loginServiceFault() { return record("loginServiceFault", arguments, false) }
    function userName() { return record("userName", arguments, "") }
    function password() { return record("password", arguments, "") }
    function logout() { return record("logout", arguments) }
    function requestSetCompression(enable) { return record("requestSetCompression", arguments) }
    function requestSetIPv6(enable) { return record("requestSetIPv6", arguments) }
    function emailForSupportMessage() { return record("emailForSupportMessage", arguments, "") }
    // Values of the deployment: the service's web site, the name the pages show for the
    // service, and the address the maintenance notice names.
    function webSiteAddress() { return record("webSiteAddress", arguments, "https://example.invalid") }
    function serviceName() { return record("serviceName", arguments, "example.invalid") }
    function supportEmailAddress() { return record("supportEmailAddress", arguments, "support@vaxo.example") }
    function dnsLeakIps() { return record("dnsLeakIps", arguments, "") }
    // On this platform the real controller answers true; tests of the other look set it false.
    function runningOnUnix() { return record("runningOnUnix", arguments, true) }
}
