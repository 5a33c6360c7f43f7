import QtQml 2.11

// Stands in for the tray icon (context property trayIcon): the requests it hands the pages.
FakeObject {
    signal enable(bool enabled)
    signal action(string action, string data)
}
