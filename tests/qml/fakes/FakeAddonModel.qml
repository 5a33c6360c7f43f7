import QtQml 2.11

// Stands in for the add-on list model (context property addonListModel); rows come from
// FakeAddonRows.setAddons.
FakeAddonRows {
    property bool modelEnabled: count > 0 && get(0).valid

    function userData(row) {
        return row >= 0 && row < count && get(row).valid ? get(row).addon : -1
    }

    function indexFromUserData(addon) {
        for (var i = 0; i < count; ++i) {
            if (get(i).valid && get(i).addon === addon)
                return i
        }
        return 0
    }

    function rowCount() {
        return count
    }
}
