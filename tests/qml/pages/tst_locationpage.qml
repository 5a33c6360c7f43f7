import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../support/Fakes.js" as Fakes
import "../support/Screenshots.js" as Screenshots

// The main page's part the location page reads: the press anywhere else in the window.
Item {
    id: mainWindow
    width: 500
    height: 650

    property var vpnState: VaxoTypes.Stopped

    signal globalMouseAreaClicked()

    Rectangle {
        anchors.fill: parent
        color: UI.backgroundColor
    }

    Component { id: locationPage; LocationSelectionPage { width: mainWindow.width; y: 60 } }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "LocationSelectionPage"
        when: windowShown

        function init() {
            Fakes.resetAll()
            dataCenterListModel.setRows([{ textDescription: "Updating..." }])
            serverListModel.setRows([{ textDescription: "Updating...", dataCenterRootItem: true }])
            addonListModel.setUpdating()
            mouseMove(mainWindow, mainWindow.width - 5, mainWindow.height - 5)
        }

        function createPage() {
            var page = createTemporaryObject(locationPage, mainWindow)
            dataCenterListModel.clearCalls()
            serverListModel.clearCalls()
            return page
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, mainWindow, { target: target, signalName: signalName })
        }

        function openList(combo) {
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
        }

        function row(combo, index) {
            var item = null
            tryVerify(function () {
                item = findChild(combo.popup.contentItem, "comboRow" + index)
                return item !== null
            })
            return item
        }

        function test_layout() {
            var page = createPage()
            compare(page.spacing, 15)
            compare(page.topPadding, 35)
            var connect = part(page, "btnConnect")
            compare(connect.text, "Connect")
            var locations = part(page, "locationTypeComboBox")
            compare(locations.pixmapsListViewEnabled, true)
            compare(locations.pixmapControlEnabled, true)
            compare(locations.extendedMode, false)
            var servers = part(page, "serverSelectionComboBox")
            compare(servers.extendedMode, true)
            compare(servers.visible, false)
            var addons = part(page, "addonComboBox")
            compare(addons.pixmapsListViewEnabled, false)
            compare(addons.pixmapControlEnabled, false)
            compare(addons.visible, false)
            compare(addons.prevAddon, -1)
        }

        // The list is the controller's: the location rows with their flags, the servers with
        // their pings.
        function test_theListsShowTheModels() {
            var page = createPage()
            Fakes.fillLocationModels()
            var locations = part(page, "locationTypeComboBox")
            compare(locations.count, 4)
            openList(locations)
            var flagRow = row(locations, 2)
            var flags = []
            for (var i = 0; i < 4; ++i)
                flags.push(dataCenterListModel.currentCountryFlagSource(i))
            compare(flags, ["", "qrc:/resources/flags/no.png", "qrc:/resources/flags/se.png", ""])
            verify(flagRow.showsFlag)
            locations.popup.close()
            var servers = part(page, "serverSelectionComboBox")
            compare(servers.count, 6)
            compare(serverListModel.get(3).textDescription, "Stockholm, Sweden (8 ms)")
        }

        function test_storedLocationIsShown_data() {
            return [
                { tag: "automatic (empty)", location: "", index: 0, servers: false },
                { tag: "automatic", location: "auto", index: 0, servers: false },
                { tag: "a country", location: "se", index: 2, servers: false },
                { tag: "manual", location: "manual", index: 3, servers: true },
                { tag: "a country that is gone", location: "de", index: 0, servers: false }
            ]
        }

        function test_storedLocationIsShown(data) {
            clientSettings.location = data.location
            var page = createPage()
            Fakes.fillLocationModels()
            var locations = part(page, "locationTypeComboBox")
            compare(locations.currentIndex, data.index)
            compare(part(page, "serverSelectionComboBox").visible, data.servers)
            compare(part(locations, "comboFlag").source, dataCenterListModel.currentCountryFlagSource(data.index))
        }

        function test_choosingALocationStoresIt_data() {
            return [
                { tag: "Sweden", index: 2, location: "se", servers: false },
                { tag: "manual", index: 3, location: "manual", servers: true },
                { tag: "automatic", index: 0, location: "auto", servers: false }
            ]
        }

        function test_choosingALocationStoresIt(data) {
            clientSettings.location = "no"
            var page = createPage()
            Fakes.fillLocationModels()
            var locations = part(page, "locationTypeComboBox")
            openList(locations)
            mouseClick(row(locations, data.index))
            tryCompare(locations.popup, "visible", false)
            compare(clientSettings.location, data.location)
            compare(part(page, "serverSelectionComboBox").visible, data.servers)
        }

        // A model that is being rebuilt passes through rows that name no location; the stored
        // choice survives it.
        function test_theChoiceSurvivesARebuild() {
            clientSettings.location = "se"
            var page = createPage()
            Fakes.fillLocationModels()
            dataCenterListModel.setRows([{ textDescription: "Updating..." }])
            compare(clientSettings.location, "se")
            Fakes.fillLocationModels()
            compare(clientSettings.location, "se")
            compare(part(page, "locationTypeComboBox").currentIndex, 2)
        }

        // Lists whose models are built already when the page comes: the boxes start at their
        // first row, which must not overwrite the stored choices.
        function test_aNewPageKeepsTheStoredChoices() {
            clientSettings.location = "se"
            clientSettings.serverName = "se-sto-02"
            clientSettings.addon = 2
            Fakes.fillLocationModels()
            addonListModel.setAddons([0, 1, 2])
            var page = createPage()
            compare(clientSettings.location, "se")
            compare(clientSettings.serverName, "se-sto-02")
            compare(clientSettings.addon, 2)
            compare(part(page, "locationTypeComboBox").currentIndex, 2)
            compare(part(page, "serverSelectionComboBox").currentIndex, 5)
            compare(part(page, "addonComboBox").currentIndex, 2)
        }

        function test_storedServerIsShown_data() {
            return [
                { tag: "a server", name: "se-sto-02", index: 5, stored: "se-sto-02" },
                { tag: "a data-centre heading", name: "Stockholm, Sweden", index: 4, stored: "se-sto-01" },
                { tag: "nothing stored", name: "", index: 1, stored: "no-osl-01" }
            ]
        }

        function test_storedServerIsShown(data) {
            clientSettings.location = "manual"
            clientSettings.serverName = data.name
            var page = createPage()
            Fakes.fillLocationModels()
            var servers = part(page, "serverSelectionComboBox")
            compare(servers.currentIndex, data.index)
            compare(clientSettings.serverName, data.stored)
            compare(part(servers, "comboText").text, data.stored)
        }

        // Before the list is built the box already stands on row 1 (the lone "Updating..."
        // heading passes on to it), with no flag; the real model's reset keeps that row number,
        // so the built list's update does not move the box. The flag must follow all the same.
        function test_serverBoxShowsTheFlagOfTheStoredServerOnceTheListIsBuilt() {
            clientSettings.location = "manual"
            clientSettings.serverName = ""
            var page = createPage()
            var servers = part(page, "serverSelectionComboBox")
            compare(servers.currentIndex, 1)
            compare(String(part(servers, "comboFlag").source), "")
            serverListModel.setProperty(0, "featuredText", "Oslo, Norway")
            serverListModel.append({ id: 1, textDescription: "no - 12% load", featuredText: "no-osl-01",
                                     countryCode: "no", countryFlagSource: "qrc:/resources/flags/no.png",
                                     dataCenterRootItem: false, online: true, itemCanBeSelected: true })
            serverListModel.modelUpdated()
            compare(servers.currentIndex, 1)
            compare(String(part(servers, "comboFlag").source), "qrc:/resources/flags/no.png")
        }

        function test_choosingAServerStoresIt() {
            clientSettings.location = "manual"
            clientSettings.serverName = "no-osl-01"
            var page = createPage()
            Fakes.fillLocationModels()
            var servers = part(page, "serverSelectionComboBox")
            openList(servers)
            mouseClick(row(servers, 4))
            tryCompare(servers.popup, "visible", false)
            compare(clientSettings.serverName, "se-sto-01")
            // A heading and an offline server are no choice.
            openList(servers)
            mouseClick(row(servers, 3))
            mouseClick(row(servers, 2))
            compare(servers.popup.visible, true)
            compare(clientSettings.serverName, "se-sto-01")
        }

        function test_addonList() {
            clientSettings.addon = 2
            var page = createPage()
            Fakes.fillLocationModels()
            var addons = part(page, "addonComboBox")
            qmlApp.userAddonsChanged(true)
            compare(addons.visible, true)
            addonListModel.setAddons([0, 2])
            compare(addons.currentIndex, 1)
            compare(part(addons, "comboText").text, "Multihop")
            dataCenterListModel.clearCalls()
            serverListModel.clearCalls()
            openList(addons)
            mouseClick(row(addons, 0))
            tryCompare(addons.popup, "visible", false)
            compare(clientSettings.addon, 0)
            compare(dataCenterListModel.callsOf("changeConnectionType")[0].args, [0])
            compare(serverListModel.callsOf("changeConnectionType")[0].args, [0])
            qmlApp.userAddonsChanged(false)
            compare(addons.visible, false)
        }

        // Add-ons travel over OpenVPN only: WireGuard sets the choice aside and gives it back.
        function test_wireGuardSetsTheAddonAside() {
            clientSettings.addon = 2
            clientSettings.location = "se"
            var page = createPage()
            Fakes.fillLocationModels()
            addonListModel.setAddons([0, 1, 2])
            var addons = part(page, "addonComboBox")
            compare(addons.currentIndex, 2)
            clientSettings.location = "no"
            dataCenterListModel.clearCalls()
            clientSettings.wireguardUse = true
            compare(addons.prevAddon, 2)
            compare(addons.currentIndex, 0)
            compare(clientSettings.addon, 0)
            compare(dataCenterListModel.callsOf("changeConnectionType")[0].args, [0])
            // The location list stores its current choice again.
            compare(clientSettings.location, "se")
            clientSettings.wireguardUse = false
            compare(addons.prevAddon, -1)
            compare(addons.currentIndex, 2)
            compare(clientSettings.addon, 2)
        }

        function test_connectButtonNeedsTheService_data() {
            return [ { tag: "service up", possible: true }, { tag: "service down", possible: false } ]
        }

        function test_connectButtonNeedsTheService(data) {
            qmlApp.connectionPossible = data.possible
            var page = createPage()
            var spy = spyOn(page, "connectToVpnClicked")
            compare(page.active, data.possible)
            mouseClick(part(page, "btnConnect"))
            compare(spy.count, data.possible ? 1 : 0)
        }

        function test_wireGuardWithoutKeysWaits() {
            clientSettings.wireguardUse = true
            clientSettings.wireguardId = 0
            var page = createPage()
            var connect = spyOn(page, "connectToVpnClicked")
            var keys = spyOn(page, "waitWgKeys")
            mouseClick(part(page, "btnConnect"))
            compare(keys.count, 1)
            compare(page.waitingConnection, true)
            compare(part(page, "btnConnect").busy, true)
            compare(page.active, false)
            // Pings arriving meanwhile do not connect without keys.
            qmlApp.delayedConnection = true
            qmlApp.delayedConnection = false
            tryCompare(page, "waitingConnection", false, 10000)
            compare(connect.count, 0)
            compare(page.active, true)
        }

        function test_wireGuardWithAKeyConnects() {
            clientSettings.wireguardUse = true
            clientSettings.wireguardId = 7
            var page = createPage()
            var spy = spyOn(page, "connectToVpnClicked")
            mouseClick(part(page, "btnConnect"))
            compare(spy.count, 1)
        }

        function test_connectBeforeThePingsWaitsForThem() {
            qmlApp.delayedConnection = true
            var page = createPage()
            var spy = spyOn(page, "connectToVpnClicked")
            mouseClick(part(page, "btnConnect"))
            compare(spy.count, 0)
            compare(page.waitingConnection, true)
            tryCompare(findChild(part(page, "btnConnect"), "busyRing"), "opacity", 1)
            Screenshots.save(this, mainWindow, "location-waiting-for-pings")
            qmlApp.delayedConnection = false
            compare(spy.count, 1)
            compare(page.waitingConnection, false)
            qmlApp.delayedConnection = true
            qmlApp.delayedConnection = false
            compare(spy.count, 1)
        }

        function test_aPressElsewhereClosesTheLists() {
            var page = createPage()
            Fakes.fillLocationModels()
            var locations = part(page, "locationTypeComboBox")
            openList(locations)
            mainWindow.globalMouseAreaClicked()
            tryCompare(locations.popup, "visible", false)
        }

        function test_screenshots() {
            clientSettings.location = "se"
            var page = createPage()
            Fakes.fillLocationModels()
            qmlApp.userAddonsChanged(true)
            addonListModel.setAddons([0, 1, 2])
            waitForRendering(page)
            Screenshots.save(this, mainWindow, "location-page")
            var locations = part(page, "locationTypeComboBox")
            openList(locations)
            mouseMove(row(locations, 2))
            waitForRendering(page)
            Screenshots.save(this, mainWindow, "location-list-open")
            locations.popup.close()
            clientSettings.location = "manual"
            clientSettings.serverName = "se-sto-01"
            Fakes.fillLocationModels()
            var servers = part(page, "serverSelectionComboBox")
            openList(servers)
            mouseMove(row(servers, 5))
            waitForRendering(page)
            Screenshots.save(this, mainWindow, "location-servers-open")
            servers.popup.close()
            qmlApp.userAddonsChanged(false)
        }
    }
}
