import QtQuick 2.11

// A tab's page, made the first time it shows and kept from then on: a page the user never opens
// costs neither memory nor start-up time. A page that a build lacks leaves its tab empty rather
// than the whole window.
Loader {
    id: loader

    // The page's file, beside this one.
    property string file

    function load() {
        if (sourceComponent !== null || file === "")
            return
        var component = Qt.createComponent(file)
        if (component.status === Component.Ready)
            sourceComponent = component
    }

    // Item.visible is the shown state: a page of a tab that is selected but hidden behind the
    // login page is not made yet.
    onVisibleChanged: if (visible) load()
    Component.onCompleted: if (visible) load()
}
