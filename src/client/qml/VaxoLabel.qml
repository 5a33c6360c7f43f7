import QtQuick 2.11
import QtQuick.Controls 2.3

Label {
    color: UI.defaultFontColor
    font.family: UI.fontFamily
    font.pixelSize: UI.fontSize
}
