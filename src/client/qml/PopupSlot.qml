import QtQuick 2.11

// Where a popup of the main page lives: made the first time it is to show and kept from then
// on, so a popup that never opens costs nothing. `item` is null until then.
QtObject {
    id: slot

    property Component component: null
    // The item the popup is made in (its parent, as if declared inside it).
    property Item parentItem: null
    property QtObject item: null

    // The popup, made now if need be.
    function made() {
        if (item === null && component !== null)
            item = component.createObject(parentItem)
        return item
    }

    // Closing a popup never made changes nothing.
    function close() {
        if (item !== null)
            item.close()
    }
}
