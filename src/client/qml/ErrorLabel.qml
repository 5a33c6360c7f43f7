import QtQuick 2.11
import QtQuick.Controls 2.3

// The message under an edit field. The page fills status with the field's messages and picks
// one by its index.
VaxoLabel {
    id: errorLabel

    property var status: []

    function showError(index) {
        if (!status || index < 0 || index >= status.length || status[index] === undefined)
            return
        errorLabel.text = status[index]
        errorLabel.visible = true
    }

    visible: false
    color: UI.errorColor
}
