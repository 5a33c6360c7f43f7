import QtQuick 2.11
import QtQuick.Controls 2.3

// The settings tab: a side bar of sections (Protocol, General, Account) beside the section's
// settings.
Row {
    id: settingsPage

    signal logout()
    signal wgRegenerationClick()

    // The account's answers that the main page hands on to a page made after them.
    function loginFinished(success, networkErrorCode) {
        settingsBody.loginFinished(success, networkErrorCode)
    }

    function subscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring) {
        settingsBody.subscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring)
    }

    spacing: 2
    width: parent ? parent.width : UI.windowMinimumWidth

    Rectangle {
        id: panelSettings
        objectName: "panelSettings"

        // The index of the section shown and of the entry under the pointer (0: none).
        property int selectedIndex: 1
        property int hoverIndex: 0
        // The page is made as it first shows: the bar still opens with its animation then.
        property bool completed: false

        width: 50
        height: 0
        clip: true
        color: UI.sidebarBackgroundColor
        state: completed && settingsPage.visible ? "open" : ""
        Component.onCompleted: completed = true

        states: State {
            name: "open"
            PropertyChanges {
                target: panelSettings
                height: settingsPage.height
            }
        }

        transitions: Transition {
            NumberAnimation {
                property: "height"
                duration: 200
            }
        }

        ListView {
            id: sections
            anchors.fill: parent
            interactive: false
            model: ListModel {
                ListElement { text: QT_TR_NOOP("Protocol"); testObjectName: "btnConnection"; icon: "qrc:/resources/img/connection.png"; sectionIndex: 3 }
                ListElement { text: QT_TR_NOOP("General"); testObjectName: "btnGeneral"; icon: "qrc:/resources/img/general.png"; sectionIndex: 1 }
                ListElement { text: QT_TR_NOOP("Account"); testObjectName: "btnAccount"; icon: "qrc:/resources/img/account.png"; sectionIndex: 2 }
            }

            delegate: Rectangle {
                id: cell
                objectName: model.testObjectName
                width: 50
                height: 50
                color: panelSettings.selectedIndex === model.sectionIndex || panelSettings.hoverIndex === model.sectionIndex
                       ? UI.sidebarContrastColor : "transparent"

                Accessible.role: Accessible.Button
                Accessible.name: qsTr(model.text)

                Rectangle {
                    objectName: "selectionMark"
                    width: 3
                    height: parent.height
                    color: UI.sidebarSelectedColor
                    visible: panelSettings.selectedIndex === model.sectionIndex
                }

                Image {
                    anchors.centerIn: parent
                    width: 25
                    height: 25
                    source: model.icon
                    sourceSize.width: 50
                    sourceSize.height: 50
                    smooth: true
                }

                ToolTip.visible: panelSettings.hoverIndex === model.sectionIndex
                ToolTip.text: qsTr(model.text)
                ToolTip.delay: 500

                PointingHandArea {
                    onContainsMouseChanged: {
                        if (containsMouse)
                            panelSettings.hoverIndex = model.sectionIndex
                        else if (panelSettings.hoverIndex === model.sectionIndex)
                            panelSettings.hoverIndex = 0
                    }
                    onActivated: {
                        panelSettings.selectedIndex = model.sectionIndex
                        settingsBody.showSettings(model.sectionIndex)
                    }
                }
            }
        }
    }

    Column {
        id: content
        width: settingsPage.width - panelSettings.width - settingsPage.spacing
        height: settingsPage.height

        HeaderLabel {
            objectName: "settingsHeader"
            text: qsTr("Settings")
        }

        SettingsBody {
            id: settingsBody
            objectName: "settingsBody"
            width: content.width
            height: content.height - y
            onWgRegenerationClick: settingsPage.wgRegenerationClick()
            onLogout: settingsPage.logout()
            Component.onCompleted: showSettings(panelSettings.selectedIndex)
        }
    }
}
