import QtQml 2.11

// Test machinery of FakeAddonModel: setAddons([0, 2]) gives one row per add-on index with the
// real model's names (translated as the real model translates them), as the real model does
// after a login. Before that the model holds the real model's single "Updating..." row.
FakeListModel {
    signal modelUpdated()

    function setAddons(indexes) {
        var names = ["No add-on", "Public IPv4", "Multihop"]
        clear()
        for (var i = 0; i < indexes.length; ++i)
            append({ textDescription: qsTranslate("Vaxon::UserInfo", names[indexes[i]]), addon: indexes[i], valid: true })
        modelUpdated()
    }

    function setUpdating() {
        clear()
        append({ textDescription: qsTranslate("Vaxon::AddonListModel", "Updating..."), addon: 0, valid: false })
    }

    Component.onCompleted: setUpdating()
}
