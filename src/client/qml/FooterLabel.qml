import QtQuick 2.11
import QtQuick.Controls 2.3

VaxoLabel {
    color: UI.footerFontColor
    font.pixelSize: UI.footerFontSize
}
