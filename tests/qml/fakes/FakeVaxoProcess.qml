import QtQml 2.11

// Stands in for the tunnel driver (context property vaxo): the two signals the pages follow.
// Tests emit them, for example vaxo.stateChanged("connected") or
// vaxo.monitorLogChanged("management_auth").
FakeObject {
    signal stateChanged(string value)
    signal monitorLogChanged(string signalName)
}
