import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../fakes"

Item {
    id: root
    width: 500
    height: 650

    FakeLocationModel { id: locations }
    FakeLocationModel { id: servers }
    FakeLocationModel { id: longList }

    Component { id: comboBox; VaxoComboBox { x: 20; y: 20; width: 400 } }

    function fillModels() {
        locations.setRows([
            { textDescription: "Choose the best server automatically", countryCode: "auto" },
            { textDescription: "Choose the best server in Norway", countryCode: "no" },
            { textDescription: "Choose the best server in Sweden", countryCode: "se" },
            { textDescription: "Choose server manually", countryCode: "manual" }
        ])
        servers.setRows([
            { textDescription: "Oslo, Norway (12 ms)", featuredText: "Oslo, Norway", countryCode: "no", dataCenterRootItem: true },
            { textDescription: "no - 12% load", featuredText: "no-osl-01", countryCode: "no" },
            { textDescription: "no - OFFLINE", featuredText: "no-osl-02", countryCode: "no", online: false },
            { textDescription: "Stockholm, Sweden (8 ms)", featuredText: "Stockholm, Sweden", countryCode: "se", dataCenterRootItem: true },
            { textDescription: "se - 3% load", featuredText: "se-sto-01", countryCode: "se" }
        ])
        var rows = []
        for (var i = 0; i < 30; ++i)
            rows.push({ textDescription: "Row " + i, countryCode: "de" })
        longList.setRows(rows)
    }

    TestCase {
        name: "ComboBox"
        when: windowShown

        function init() {
            fillModels()
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function open(combo) {
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            return findChild(combo.popup.contentItem.parent, "comboList") || combo.popup.contentItem
        }

        function row(combo, index) {
            var item = null
            tryVerify(function () {
                item = findChild(combo.popup.contentItem, "comboRow" + index)
                return item !== null
            })
            return item
        }

        function test_negativeIndexShowsTheFirstRow() {
            var combo = createTemporaryObject(comboBox, root, { model: locations })
            combo.currentIndex = 2
            combo.currentIndex = -1
            compare(combo.currentIndex, 0)
            compare(findChild(combo, "comboText").text, "Choose the best server automatically")
        }

        function test_closedBoxFlag_data() {
            return [
                { tag: "flag shown", enabled: true, index: 2, source: "qrc:/resources/flags/se.png" },
                { tag: "automatic has none", enabled: true, index: 0, source: "" },
                { tag: "flags switched off", enabled: false, index: 2, source: "" }
            ]
        }

        function test_closedBoxFlag(data) {
            var combo = createTemporaryObject(comboBox, root, { model: locations, pixmapControlEnabled: data.enabled })
            combo.currentIndex = data.index
            var flag = findChild(combo, "comboFlag")
            compare(flag.source.toString(), data.source)
            compare(flag.visible, data.enabled)
            compare(flag.height, 34 - 8)
            compare(flag.width, flag.height)
            if (data.source !== "")
                tryCompare(flag, "status", Image.Ready)
        }

        function test_extendedModeShowsTheFeaturedText() {
            var combo = createTemporaryObject(comboBox, root, { model: servers, extendedMode: true })
            combo.currentIndex = 1
            compare(findChild(combo, "comboText").text, "no-osl-01")
        }

        function test_rowsLook() {
            var combo = createTemporaryObject(comboBox, root, { model: servers, extendedMode: true })
            open(combo)
            var heading = row(combo, 0)
            var online = row(combo, 1)
            var offline = row(combo, 2)
            compare(heading.height, 38)
            compare(heading.width, combo.width)
            compare(heading.contentItem.leftPadding, 8)
            compare(online.contentItem.leftPadding, 8 + 12)
            var headingText = heading.contentItem.children[0]
            var onlineText = online.contentItem.children[0]
            var offlineText = offline.contentItem.children[0]
            compare(headingText.font.family, UI.boldFontFamily)
            compare(onlineText.font.family, UI.fontFamily)
            verify(Qt.colorEqual(onlineText.color, UI.defaultFontColor))
            verify(Qt.colorEqual(offlineText.color, "#9b9b9b"))
            compare(heading.contentItem.children[1].visible, true)
            compare(online.contentItem.children[1].visible, false)
            verify(Qt.colorEqual(online.background.color, "#fafafa"))
            mouseMove(online, 50, 19)
            tryVerify(function () { return Qt.colorEqual(online.background.color, "#4796fd") })
            verify(Qt.colorEqual(onlineText.color, "white"))
            // A heading is never highlighted.
            mouseMove(heading, 50, 19)
            tryCompare(combo, "highlightedIndex", 0)
            verify(Qt.colorEqual(heading.background.color, "#fafafa"))
        }

        function test_clickOnARowThatCannotBeChosen_data() {
            return [ { tag: "data-centre heading", index: 3 }, { tag: "offline server", index: 2 } ]
        }

        function test_clickOnARowThatCannotBeChosen(data) {
            var combo = createTemporaryObject(comboBox, root, { model: servers, extendedMode: true })
            combo.currentIndex = 1
            open(combo)
            var item = row(combo, data.index)
            mouseMove(item, 50, 19)
            mouseClick(item, 50, 19)
            compare(combo.currentIndex, 1)
            compare(combo.popup.visible, true)
            combo.popup.close()
        }

        function test_clickOnAServerChoosesIt() {
            var combo = createTemporaryObject(comboBox, root, { model: servers, extendedMode: true })
            combo.currentIndex = 1
            open(combo)
            var item = row(combo, 4)
            mouseMove(item, 50, 19)
            mouseClick(item, 50, 19)
            compare(combo.currentIndex, 4)
            tryCompare(combo.popup, "visible", false)
            compare(findChild(combo, "comboText").text, "se-sto-01")
            compare(findChild(combo, "comboFlag").source.toString(), "qrc:/resources/flags/se.png")
        }

        function test_everyRowCanBeChosenOutsideExtendedMode() {
            var combo = createTemporaryObject(comboBox, root, { model: locations })
            open(combo)
            var item = row(combo, 3)
            mouseMove(item, 50, 19)
            mouseClick(item, 50, 19)
            compare(combo.currentIndex, 3)
        }

        function test_popupHeight_data() {
            return [ { tag: "short list", model: locations, height: 4 * 38 + 2 + 2 },
                     { tag: "long list", model: longList, height: 430 } ]
        }

        function test_popupHeight(data) {
            var combo = createTemporaryObject(comboBox, root, { model: data.model })
            open(combo)
            tryCompare(combo.popup, "height", data.height)
            compare(combo.popup.width, combo.width)
            compare(combo.popup.y, 0)
        }

        // One notch of the wheel moves the open list by 60 px, never past either end.
        function test_wheelScrolling() {
            var combo = createTemporaryObject(comboBox, root, { model: longList })
            var list = open(combo)
            tryVerify(function () { return list.contentHeight > list.height })
            var top = list.originY
            var bottom = list.contentHeight + list.originY - list.height
            compare(list.contentY, top)
            mouseWheel(list, 50, 50, 0, -120)
            compare(list.contentY, top + 60)
            mouseWheel(list, 50, 50, 0, 120)
            compare(list.contentY, top)
            mouseWheel(list, 50, 50, 0, 120)
            compare(list.contentY, top)
            for (var i = 0; i < 20; ++i)
                mouseWheel(list, 50, 50, 0, -120)
            compare(list.contentY, bottom)
            combo.scrollUp()
            compare(list.contentY, bottom - 60)
            combo.scrollDown()
            compare(list.contentY, bottom)
        }

        function test_shortListDoesNotMove() {
            var combo = createTemporaryObject(comboBox, root, { model: locations })
            var list = open(combo)
            var start = list.contentY
            mouseWheel(list, 50, 50, 0, -120)
            compare(list.contentY, start)
        }

        function test_closedBoxLook() {
            var combo = createTemporaryObject(comboBox, root, { model: locations })
            compare(combo.implicitHeight, 34)
            compare(combo.background.radius, 4)
            compare(combo.background.border.width, 1)
            verify(Qt.colorEqual(combo.background.border.color, UI.borderColor))
            var arrow = findChild(combo, "comboArrow")
            compare(arrow.width, 12)
            compare(arrow.height, 8)
            compare(arrow.x, combo.width - 12 - combo.rightPadding)
            mousePress(combo, 50, 10)
            tryVerify(function () { return Qt.colorEqual(combo.background.border.color, "#f0cb79") })
            compare(combo.background.border.width, 2)
            mouseRelease(combo, 50, 10)
            combo.popup.close()
        }
    }
}
