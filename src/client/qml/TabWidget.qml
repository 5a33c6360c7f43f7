import QtQuick 2.11
import QtQuick.Controls 2.3

// The tab bar: Connection, Statistics and Support, and the settings button, which opens the
// settings page and, pressed again, returns to the tab the user came from. While the settings
// page is open the three tabs fold away.
Rectangle {
    id: tabWidget

    readonly property int settingsIndex: 3
    property int prevIndex: -1
    property bool openSettings: false
    property alias selectedIndex: grid.selectedTabIndex

    function selectIndex(index) {
        if (index === settingsIndex) {
            if (!openSettings)
                prevIndex = selectedIndex
            openSettings = true
            state = "hide"
        } else {
            openSettings = false
            state = "show"
        }
        selectedIndex = index
    }

    function setInitialState() {
        prevIndex = -1
        selectIndex(0)
    }

    width: parent ? parent.width : UI.windowMinimumWidth
    height: UI.headerHeight
    color: UI.headerColor
    state: "show"

    states: [
        State {
            name: "show"
            PropertyChanges { target: tabStrip; width: tabWidget.width - settingsButton.width }
        },
        State {
            name: "hide"
            PropertyChanges { target: tabStrip; width: 0 }
        }
    ]

    // Between the two states only: the strip starts shown, without an animation.
    transitions: Transition {
        from: "show,hide"
        to: "show,hide"
        NumberAnimation { target: tabStrip; property: "width"; duration: 200; easing.type: Easing.Linear }
    }

    Grid {
        id: grid

        property int selectedTabIndex: 0

        anchors.fill: parent
        columns: 5
        rows: 1

        // The strip of the three tabs; its width folds to 0 in the "hide" state.
        Item {
            id: tabStrip
            objectName: "tabStrip"
            width: tabWidget.width - settingsButton.width
            height: parent.height
            clip: true

            Row {
                anchors.fill: parent

                TabItem {
                    objectName: "tabConnection"
                    width: tabStrip.width / 3
                    text: qsTr("Connection")
                    selectedItem: grid.selectedTabIndex === 0
                    onClicked: tabWidget.selectIndex(0)
                }

                TabItem {
                    objectName: "tabStatistics"
                    width: tabStrip.width / 3
                    text: qsTr("Statistics")
                    selectedItem: grid.selectedTabIndex === 1
                    onClicked: tabWidget.selectIndex(1)
                }

                TabItem {
                    objectName: "tabSupport"
                    width: tabStrip.width / 3
                    text: qsTr("Support")
                    selectedItem: grid.selectedTabIndex === 2
                    onClicked: tabWidget.selectIndex(2)
                }
            }
        }

        // Takes what the folding strip gives up, so the settings button stays at the right.
        Item {
            width: tabWidget.width - tabStrip.width - settingsButton.width
            height: parent.height
        }

        Item {
            id: settingsButton
            objectName: "btnSettings"
            width: 50
            height: parent.height
            opacity: 0.99

            Rectangle {
                anchors.fill: parent
                color: UI.sidebarSelectedColor
                visible: tabWidget.openSettings
            }

            Image {
                anchors.centerIn: parent
                width: 25
                height: 25
                source: "qrc:/resources/img/settings.png"
                smooth: true
                mipmap: true
            }

            PointingHandArea {
                onActivated: tabWidget.selectIndex(tabWidget.openSettings
                                                   ? Math.max(tabWidget.prevIndex, 0) : tabWidget.settingsIndex)
            }
        }
    }
}
