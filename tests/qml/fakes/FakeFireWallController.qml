import QtQml 2.11

// Stands in for the kill-switch controller (context property shutWall): its state texts.
FakeObject {
    signal shutwallState(string state)
}
