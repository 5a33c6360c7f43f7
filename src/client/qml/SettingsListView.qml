import QtQuick 2.11
import QtQuick.Controls 2.3

// A list of settings, one row each: its text, a switch and the "?" that opens its help page.
// The model's rows carry name, visibleElement, activated (the switch), faqUrl,
// testObjectName (the switch's object name) and networkApi (an account-side setting, which
// cannot change in maintenance mode). A switch the user flips is reported as checked(row,
// state); the owner writes the setting.
ListView {
    id: listView

    // Background of the visible rows, alternating.
    property var colors: ["#f9f9f9", "transparent"]
    // The row items by row number.
    property var switchItems: []
    readonly property int itemHeight: 34

    signal checked(int uid, bool enable)

    // The row waits for the account's answer: busy, its switch held.
    function setProcessState(uid) {
        if (uid >= 0 && uid < switchItems.length && switchItems[uid])
            switchItems[uid].busy = true
    }

    function setFinishedState(uid) {
        if (uid >= 0 && uid < switchItems.length && switchItems[uid])
            switchItems[uid].busy = false
    }

    // Sets a row's switch without reporting it.
    function setChecked(uid, value) {
        if (uid >= 0 && uid < count) {
            model.setProperty(uid, "activated", value)
            if (switchItems[uid])
                switchItems[uid].switchControl.checked = value
        }
    }

    function altColor(index) {
        return colors[isOddView(index) ? 1 : 0]
    }

    // Whether the row is at an odd place among the rows shown (hidden rows do not count).
    function isOddView(index) {
        var shown = 0
        for (var i = 0; i < index && i < count; ++i) {
            if (model.get(i).visibleElement)
                ++shown
        }
        return shown % 2 === 1
    }

    width: parent ? parent.width : 400
    height: contentHeight
    interactive: false
    onModelChanged: switchItems = []

    delegate: Rectangle {
        id: row

        property bool busy: false
        property alias switchControl: settingSwitch

        objectName: "row_" + model.testObjectName
        width: listView.width
        height: model.visibleElement ? listView.itemHeight : 0
        visible: model.visibleElement
        color: listView.altColor(index)

        Component.onCompleted: listView.switchItems[index] = row
        Component.onDestruction: {
            if (listView.switchItems[index] === row)
                listView.switchItems[index] = null
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: "#dedede"
        }

        VaxoLabel {
            objectName: "label_" + model.testObjectName
            anchors.left: parent.left
            anchors.right: controls.left
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 9
            text: model.name
            color: "#213853"
            font.family: UI.boldFontFamily
            font.bold: UI.boldFont
            elide: Text.ElideRight
        }

        Row {
            id: controls
            anchors.right: parent.right
            anchors.rightMargin: 9
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7

            Row {
                spacing: 5
                anchors.verticalCenter: parent.verticalCenter

                VaxoBusyIndicator {
                    objectName: "busy_" + model.testObjectName
                    width: 17
                    height: 17
                    indicatorColor: "#213853"
                    running: row.busy
                    anchors.verticalCenter: parent.verticalCenter
                }

                VaxoSwitch {
                    id: settingSwitch
                    objectName: model.testObjectName
                    checked: model.activated
                    enabled: !row.busy && !(model.networkApi && qmlApp.maintenanceMode)
                    anchors.verticalCenter: parent.verticalCenter
                    onToggled: listView.checked(index, checked)
                }
            }

            HelpMark {
                objectName: "help_" + model.testObjectName
                anchors.verticalCenter: parent.verticalCenter
                onClicked: qmlApp.openUrl(model.faqUrl)
            }
        }
    }
}
