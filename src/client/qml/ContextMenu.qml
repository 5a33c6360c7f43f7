import QtQuick 2.11
import QtQuick.Controls 2.3

// The right-click menu of an edit field: declared inside a TextField or TextArea, it listens
// to the field's pressed signal.
Popup {
    id: root

    readonly property Item textEditor: parent
    property bool onlyPasteAllowed: false

    // The parent last looked at, and the field whose pressed signal the menu listens to.
    property Item checkedParent: null
    property Item connectedEditor: null

    function handleEditorPress(event) {
        if (event.button !== Qt.RightButton)
            return
        root.x = event.x
        root.y = event.y
        root.open()
        event.accepted = true
    }

    function attachToParent() {
        if (checkedParent === parent)
            return
        checkedParent = parent
        if (connectedEditor) {
            connectedEditor.pressed.disconnect(handleEditorPress)
            connectedEditor = null
        }
        if (!parent)
            return
        // A property named pressed (a button's state) is no signal: only a signal has connect.
        if (!parent.pressed || typeof parent.pressed.connect !== "function") {
            console.warn("Error! Parent of this context menu must be TextEdit, TextInput or their inheritance")
            return
        }
        parent.pressed.connect(handleEditorPress)
        connectedEditor = parent
    }

    onParentChanged: attachToParent()
    Component.onCompleted: attachToParent()

    padding: 1
    implicitWidth: referenceItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: referenceItem.implicitHeight * actionList.count + topPadding + bottomPadding

    Item {
        id: actions
        visible: false

        Action {
            id: cutAction
            objectName: "cutAction"
            text: qsTr("Cut")
            shortcut: StandardKey.Cut
            enabled: !!root.textEditor && root.textEditor.selectedText !== undefined
                     && root.textEditor.selectedText.length > 0 && !root.onlyPasteAllowed
            onTriggered: root.textEditor.cut()
        }
        Action {
            id: copyAction
            objectName: "copyAction"
            text: qsTr("Copy")
            shortcut: StandardKey.Copy
            enabled: !!root.textEditor && root.textEditor.selectedText !== undefined
                     && root.textEditor.selectedText.length > 0 && !root.onlyPasteAllowed
            onTriggered: root.textEditor.copy()
        }
        Action {
            id: pasteAction
            objectName: "pasteAction"
            text: qsTr("Paste")
            shortcut: StandardKey.Paste
            enabled: !!root.textEditor && !!root.textEditor.canPaste
            onTriggered: root.textEditor.paste()
        }
    }

    // Sizes the menu as the style draws a menu row.
    MenuItem {
        id: referenceItem
        visible: false
        text: pasteAction.text
    }

    contentItem: ListView {
        id: actionList
        objectName: "contextMenuList"
        interactive: false
        implicitWidth: referenceItem.implicitWidth
        implicitHeight: referenceItem.implicitHeight * count

        Component.onCompleted: {
            var found = []
            for (var i = 0; i < actions.data.length; ++i) {
                if (actions.data[i].trigger !== undefined)
                    found.push(actions.data[i])
            }
            model = found
        }

        delegate: MenuItem {
            objectName: modelData.objectName.replace("Action", "MenuItem")
            width: actionList.width
            text: modelData.text
            enabled: modelData.enabled
            focusPolicy: Qt.NoFocus
            highlighted: hovered
            onClicked: {
                modelData.trigger()
                root.close()
            }
        }
    }
}
