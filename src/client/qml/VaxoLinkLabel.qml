import QtQuick 2.11
import QtQuick.Controls 2.3

VaxoLabel {
    id: label

    property bool underLineFontOnHover: false
    property bool linkEnabled: true

    signal clicked()

    font.underline: underLineFontOnHover && linkEnabled && area.containsMouse

    PointingHandArea {
        id: area
        enabled: label.linkEnabled
        onActivated: label.clicked()
    }
}
