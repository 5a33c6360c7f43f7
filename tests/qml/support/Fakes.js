// Puts the fakes of the context objects back to their defaults between tests: every test of a
// file shares them, as the pages share the native objects. Imported without .pragma library,
// so the functions see the test file's context and its fakes.

function resetQmlApp() {
    qmlApp.clearCalls()
    qmlApp.answers = {}
    qmlApp.dnsCheckState = 0
    qmlApp.protocolName = ""
    qmlApp.addonName = ""
    qmlApp.allowedDevices = 0
    qmlApp.serverName = ""
    qmlApp.ipv4 = ""
    qmlApp.ipv6 = ""
    qmlApp.countryFlagSource = ""
    qmlApp.browserExtensionInstalled = false
    qmlApp.counterTimer = ""
    qmlApp.settingsIPv6 = false
    qmlApp.settingsCompression = false
    qmlApp.maintenanceMode = false
    qmlApp.connectionPossible = true
    qmlApp.delayedConnection = false
}

function resetSettings() {
    clientSettings.clearCalls()
    clientSettings.shutWall = true
    clientSettings.verboseConnectionMessage = false
    clientSettings.tcp = false
    clientSettings.location = ""
    clientSettings.serverName = ""
    clientSettings.addon = 0
    clientSettings.wireguardUse = false
    clientSettings.wireguardId = 0
    clientSettings.enableBetaUpdates = false
}

function resetAll() {
    resetQmlApp()
    resetSettings()
    application.clearCalls()
    vaxo.clearCalls()
    shutWall.clearCalls()
    trayIcon.clearCalls()
    statistic.clearCalls()
    statistic.latest10MinSpeed = { input: [], output: [] }
    dataCenterListModel.clearCalls()
    serverListModel.clearCalls()
    addonListModel.clearCalls()
}

// The rows the real location models build from a server list with Norway and Sweden.
function fillLocationModels() {
    dataCenterListModel.setRows([
        { textDescription: "Choose the best server automatically", countryCode: "auto" },
        { textDescription: "Choose the best server in Norway", countryCode: "no" },
        { textDescription: "Choose the best server in Sweden", countryCode: "se" },
        { textDescription: "Choose server manually", countryCode: "manual" }
    ])
    serverListModel.setRows([
        { textDescription: "Oslo, Norway (12 ms)", featuredText: "Oslo, Norway", countryCode: "no", dataCenterRootItem: true },
        { textDescription: "no - 12% load", featuredText: "no-osl-01", countryCode: "no" },
        { textDescription: "no - OFFLINE", featuredText: "no-osl-02", countryCode: "no", online: false },
        { textDescription: "Stockholm, Sweden (8 ms)", featuredText: "Stockholm, Sweden", countryCode: "se", dataCenterRootItem: true },
        { textDescription: "se - 3% load", featuredText: "se-sto-01", countryCode: "se" },
        { textDescription: "se - 41% load", featuredText: "se-sto-02", countryCode: "se" }
    ])
}
