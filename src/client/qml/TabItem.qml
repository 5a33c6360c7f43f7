import QtQuick 2.11
import QtQuick.Controls 2.3

// One tab of the tab bar: its name, bold while it is the selected tab.
Item {
    id: tabItem

    property alias text: label.text
    // Bold while selected.
    property bool selectedItem: false

    signal clicked()

    height: parent ? parent.height : UI.headerHeight
    clip: true

    VaxoLinkLabel {
        id: label
        objectName: "tabLabel"
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 14
        font.family: tabItem.selectedItem ? UI.boldFontFamily : UI.fontFamily
        font.bold: tabItem.selectedItem
        onClicked: tabItem.clicked()
    }
}
