import QtQuick 2.11
import QtQuick.Controls 2.3

Item {
    property alias text: label.text

    width: parent ? parent.width : label.implicitWidth
    height: label.height * 2

    VaxoLabel {
        id: label
        anchors.centerIn: parent
        color: "#324c69"
        font.pixelSize: 18
    }
}
