import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"

Item {
    id: root
    width: 500
    height: 650

    Component { id: textField; VaxoTextField { x: 20; y: 20; width: 300 } }
    Component {
        id: textArea
        Item {
            x: 20
            y: 100
            width: 400
            height: 300
            property alias area: area
            VaxoTextArea { id: area }
        }
    }
    Component {
        id: menuOnPlainItem
        Rectangle {
            width: 200
            height: 50
            property alias menu: menu
            ContextMenu { id: menu }
        }
    }
    Component { id: signalSpy; SignalSpy { } }

    TestCase {
        name: "TextEditing"
        when: windowShown

        // The list lays its rows out after the menu opens.
        function menuItem(menu, name) {
            var item = null
            tryVerify(function () {
                item = findChild(menu.contentItem, name)
                return item !== null
            })
            return item
        }

        function typeText(text) {
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_textFieldLook() {
            var field = createTemporaryObject(textField, root)
            compare(field.leftPadding, 32)
            compare(field.selectByMouse, true)
            verify(Qt.colorEqual(field.color, UI.defaultFontColor))
            compare(field.font.family, UI.fontFamily)
            compare(field.font.pixelSize, UI.fontSize)
            compare(field.background.radius, UI.widgetRadius)
            verify(Qt.colorEqual(field.background.color, "#f2f5f8"))
            verify(Qt.colorEqual(field.background.border.color, "#dce3ed"))
            compare(field.implicitHeight, UI.widgetHeight)
        }

        function test_messageCheck_data() {
            return [
                { tag: "empty", text: "a", erase: true, value: 1 },
                { tag: "four characters", text: "abcd", value: 2 },
                { tag: "five characters", text: "abcde", value: 0 },
                { tag: "five blanks", text: "     ", value: 0 }
            ]
        }

        // The check runs on each key release, on the text as typed.
        function test_messageCheck(data) {
            var holder = createTemporaryObject(textArea, root)
            var spy = createTemporaryObject(signalSpy, root, { target: holder.area, signalName: "enteredMessageChecked" })
            holder.area.edit.forceActiveFocus()
            typeText(data.text)
            if (data.erase)
                keyClick(Qt.Key_Backspace)
            verify(spy.count > 0)
            compare(spy.signalArguments[spy.count - 1][0], data.value)
        }

        function test_textAreaLook() {
            var holder = createTemporaryObject(textArea, root)
            var area = holder.area
            compare(area.width, 400)
            compare(area.height, 210)
            compare(area.radius, UI.editFieldRadius)
            verify(Qt.colorEqual(area.border.color, UI.borderColor))
            area.edit.forceActiveFocus()
            verify(Qt.colorEqual(area.border.color, UI.borderSelectedColor))
            compare(area.edit.leftPadding, 12)
            compare(area.edit.wrapMode, TextEdit.Wrap)
            compare(area.edit.selectByMouse, true)
            compare(area.edit.selectByKeyboard, true)
        }

        function test_menuNeedsAnEditField() {
            ignoreWarning("Error! Parent of this context menu must be TextEdit, TextInput or their inheritance")
            var holder = createTemporaryObject(menuOnPlainItem, root)
            mouseClick(holder, 20, 20, Qt.RightButton)
            compare(holder.menu.visible, false)
        }

        function test_rightClickOpensAtThePress() {
            var field = createTemporaryObject(textField, root)
            var menu = findChild(field, "contextMenu")
            mouseClick(field, 100, 10, Qt.LeftButton)
            compare(menu.visible, false)
            mouseClick(field, 100, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menu.x, 100)
            compare(menu.y, 10)
            compare(menu.contentItem.count, 3)
            menu.close()
        }

        // Nothing selected and nothing to paste: no action can be used; a paste becomes possible
        // with text on the clipboard.
        function test_actionsFollowTheEditor() {
            var field = createTemporaryObject(textField, root, { text: "user@example.com" })
            var menu = findChild(field, "contextMenu")
            field.forceActiveFocus()
            field.deselect()
            mouseClick(field, 100, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menuItem(menu, "cutMenuItem").enabled, false)
            compare(menuItem(menu, "copyMenuItem").enabled, false)
            compare(menuItem(menu, "pasteMenuItem").enabled, field.canPaste)
            menu.close()

            field.selectAll()
            mouseClick(field, 100, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menuItem(menu, "cutMenuItem").enabled, true)
            compare(menuItem(menu, "copyMenuItem").enabled, true)
            mouseClick(menuItem(menu, "copyMenuItem"))
            compare(menu.visible, false)
            verify(field.canPaste)

            field.deselect()
            field.cursorPosition = field.text.length
            mouseClick(field, 100, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menuItem(menu, "pasteMenuItem").enabled, true)
            mouseClick(menuItem(menu, "pasteMenuItem"))
            compare(field.text, "user@example.comuser@example.com")
        }

        function test_onlyPasteAllowed() {
            var field = createTemporaryObject(textField, root, { text: "secret" })
            var menu = findChild(field, "contextMenu")
            menu.onlyPasteAllowed = true
            field.forceActiveFocus()
            field.selectAll()
            mouseClick(field, 50, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            compare(menuItem(menu, "cutMenuItem").enabled, false)
            compare(menuItem(menu, "copyMenuItem").enabled, false)
            menu.close()
        }

        function test_cutFromTheTextArea() {
            var holder = createTemporaryObject(textArea, root)
            var edit = holder.area.edit
            var menu = findChild(edit, "contextMenu")
            edit.text = "abcdef"
            edit.forceActiveFocus()
            edit.select(0, 3)
            mouseClick(edit, 30, 10, Qt.RightButton)
            tryCompare(menu, "opened", true)
            mouseClick(menuItem(menu, "cutMenuItem"))
            compare(edit.text, "def")
        }
    }
}
