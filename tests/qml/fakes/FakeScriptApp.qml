import QtQml 2.11

// Stands in for the script helper (context property application).
FakeObject {
    property string version: "2.0.0.4203"
    property var platform: ({ platform: "debian", version: "12", architecture: "x86_64" })

    function openLogsFolder() { return record("openLogsFolder", arguments) }
}
