import QtQuick 2.11
import QtQuick.Controls 2.3

Rectangle {
    id: parentRectangle

    property alias edit: textArea

    // 0: fine, 1: empty, 2: shorter than 5 characters.
    signal enteredMessageChecked(int value)

    function checkEnteredMessage() {
        var length = textArea.text.length
        enteredMessageChecked(length === 0 ? 1 : (length < 5 ? 2 : 0))
    }

    width: parent ? parent.width : 300
    height: 210
    radius: UI.editFieldRadius
    border.color: textArea.activeFocus ? UI.borderSelectedColor : UI.borderColor

    ScrollView {
        anchors.fill: parent
        anchors.margins: 1
        wheelEnabled: true
        clip: true

        TextArea {
            id: textArea
            objectName: "textArea"
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            selectByKeyboard: true
            leftPadding: 12
            color: UI.defaultFontColor
            font.family: UI.fontFamily
            font.pixelSize: UI.fontSize
            onVisibleChanged: if (!visible) focus = false
            Keys.onReleased: parentRectangle.checkEnteredMessage()

            ContextMenu {
                objectName: "contextMenu"
            }
        }
    }
}
