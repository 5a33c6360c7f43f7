import QtQml 2.11

// Test machinery of FakeLocationModel: fills it with rows in the real model's shape, for example
//   model.setRows([ { textDescription: "Sweden", countryCode: "se", dataCenterRootItem: true },
//                   { textDescription: "se - 3% load", countryCode: "se" } ])
// Missing roles get the real model's defaults (featured text = text, flag from the code,
// online and selectable true). Like the real model's rebuild, it removes every row, adds the
// new ones and then announces modelUpdated.
FakeListModel {
    signal modelUpdated()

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
}
