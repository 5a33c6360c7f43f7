import QtQml 2.11

// Stands in for the native VaxoTypes, registered under the same name in VAXO 1.0: the pages
// compare the tunnel's state with VaxoTypes.Connected and the like.
QtObject {
    enum State {
        Started = 0,
        Stopped = 1,
        Connected = 2,
        Reconnecting = 3,
        Disconnecting = 4,
        Error = 5,
        Prepare = 6,
        NetworkError = 7,
        NetworkRestored = 8,
        PingFail = 9,
        CountOfMembers = 10
    }
}
