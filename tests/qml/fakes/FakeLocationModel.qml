import QtQml 2.11

// Stands in for a location list model (context properties dataCenterListModel and
// serverListModel): the roles the lists read and the invokables they call. Rows come from
// setRows (FakeLocationRows); changeConnectionType is recorded (FakeListModel.calls).
FakeLocationRows {
    property bool modelEnabled: true

    signal modelInitialized()
    signal pingUpdated()

    function currentCountryFlagSource(row) {
        return row >= 0 && row < count ? get(row).countryFlagSource : ""
    }
    function featuredText(row) {
        return row >= 0 && row < count ? get(row).featuredText : ""
    }
    function userData(row) {
        return row >= 0 && row < count ? get(row).countryCode : ""
    }
    function indexFromFeaturedText(text) {
        for (var i = 0; text !== "" && i < count; ++i) {
            if (get(i).featuredText === text)
                return i
        }
        return 0
    }
    function indexFromUserData(code) {
        for (var i = 0; i < count; ++i) {
            if (get(i).countryCode === code)
                return i
        }
        return 0
    }
    function validateIndex(row) {
        if (row < 0 || row >= count)
            return 1
        if (!get(row).dataCenterRootItem)
            return row
        return row + 1 < count ? row + 1 : 1
    }
    function rowCount() {
        return count
    }
    function changeConnectionType(type) {
        record("changeConnectionType", arguments)
    }
}
