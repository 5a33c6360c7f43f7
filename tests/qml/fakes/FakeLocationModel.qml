import QtQml 2.11
import QtQml.Models 2.11

// Stands in for a location list model: rows with the roles the lists read and the invokables
// they call. A test fills it with rows(...) in the real model's shape, for example
//   model.setRows([ { textDescription: "Sweden", countryCode: "se", dataCenterRootItem: true },
//                   { textDescription: "se - 3% load", countryCode: "se" } ])
// Missing roles get the real model's defaults (featured text = text, flag from the code,
// online and selectable true).
ListModel {
    id: model

    property bool modelEnabled: true

    signal modelInitialized()
    signal modelUpdated()
    signal pingUpdated()

    function setRows(rows) {
        clear()
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i]
            var code = row.countryCode !== undefined ? row.countryCode : ""
            append({
                id: i,
                textDescription: row.textDescription,
                featuredText: row.featuredText !== undefined ? row.featuredText : row.textDescription,
                countryCode: code,
                countryFlagSource: row.countryFlagSource !== undefined ? row.countryFlagSource
                    : (code === "" || code === "auto" || code === "manual" ? "" : "qrc:/resources/flags/" + code + ".png"),
                dataCenterRootItem: !!row.dataCenterRootItem,
                online: row.online !== undefined ? row.online : true,
                itemCanBeSelected: row.itemCanBeSelected !== undefined ? row.itemCanBeSelected
                    : (row.online !== undefined ? row.online : true)
            })
        }
        modelUpdated()
    }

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
    }
}
