import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../fakes"
import "../support/Screenshots.js" as Screenshots

// A sheet of every common control in its usual states, saved as a picture to be looked at.
Rectangle {
    id: root
    width: 900
    height: 720
    color: UI.backgroundColor

    FakeLocationModel { id: locations }
    FakeLocationModel { id: servers }

    Row {
        x: 20
        y: 10
        spacing: 40

        Column {
            width: 400
            spacing: 12

            HeaderLabel { text: "HeaderLabel" }
            VaxoLabel { text: "VaxoLabel: the text of every page" }
            Row {
                spacing: 10
                VaxoLinkLabel { text: "VaxoLinkLabel"; color: UI.linkColor }
                FooterLabel { text: "FooterLabel | Version 2.0.0.4203" }
            }
            CenteredLabel { text: "CenteredLabel: centred, wrapped, at most three lines, as wide as its parent" }
            ErrorLabel { id: errorLabel; status: ["The email field must be a valid email."] }
            Rectangle {
                width: 200
                height: 40
                border.color: UI.borderColor
                VaxoLabel { x: 10; anchors.verticalCenter: parent.verticalCenter; text: "CloseButton" }
                CloseButton { }
            }
            Row {
                spacing: 10
                VaxoButton { text: "Sign in" }
                VaxoButton { text: "Disabled"; enabled: false }
            }
            BusyButton { width: 300; text: "Verifying..."; busy: true }
            Row {
                spacing: 10
                ConnectionButton { width: 150; text: "Connect" }
                ConnectionButton { width: 150; text: "Connect"; busy: true }
            }
            Row {
                spacing: 10
                FooterButton { text: "Show logs" }
                FooterButton { text: "Disconnect"; fontBold: false; featuredBorderColor: UI.featuredBorderColor }
            }
            Row {
                spacing: 14
                VaxoSwitch { }
                VaxoSwitch { checked: true }
                VaxoSwitch { enabled: false }
                VaxoSwitch { checked: true; enabled: false }
                VaxoLabel { text: "VaxoSwitch: off, on, disabled" }
            }
        }

        Column {
            width: 400
            spacing: 12

            VaxoSlider { width: 400; from: 1; to: 28; value: 14 }
            VaxoProgressBar { id: progressBar; width: 250 }
            VaxoTextField { width: 300; placeholderText: "Username" }
            VaxoTextField { width: 300; text: "user@example.com" }
            VaxoTextArea { height: 90; edit.text: "VaxoTextArea: a message of several words that wraps at the edge of the area." }
            VaxoComboBox { id: locationBox; width: 400; model: locations; currentIndex: 2 }
            VaxoComboBox { id: serverBox; width: 400; model: servers; extendedMode: true; currentIndex: 1 }
            Row {
                spacing: 20
                VaxoBusyIndicator { running: true }
                VaxoBusyIndicator { running: true; indicatorColor: UI.headerColor }
                LogoImage { bigImage: false }
            }
        }
    }

    TestCase {
        name: "Sheet"
        when: windowShown

        function initTestCase() {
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
                { textDescription: "se - 3% load", featuredText: "se-sto-01", countryCode: "se" },
                { textDescription: "se - 41% load", featuredText: "se-sto-02", countryCode: "se" }
            ])
            errorLabel.showError(0)
            progressBar.value = 60
            // As the location page does on its model's update.
            locationBox.reloadImage(locationBox.currentIndex)
            serverBox.reloadImage(serverBox.currentIndex)
        }

        function test_sheet() {
            Screenshots.save(this, root, "controls-sheet")
        }

        function test_openLocationList() {
            serverBox.popup.open()
            tryCompare(serverBox.popup, "opened", true)
            mouseMove(serverBox.popup.contentItem, 60, 38 * 4 + 19)
            tryCompare(serverBox, "highlightedIndex", 4)
            Screenshots.save(this, root, "controls-location-list")
            serverBox.popup.close()
        }
    }
}
