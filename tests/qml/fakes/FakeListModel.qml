import QtQml 2.11
// ListModel through QtQuick: Debian ships QtQml.Models as part of the QtQuick module only.
import QtQuick 2.11

// Base of the fakes that stand in for the native list models: FakeObject's call record for a
// ListModel. Like FakeObject's, these members are test machinery the contract test ignores.
ListModel {
    readonly property var calls: []

    signal invoked(string name, var args)

    function record(name, args, answer) {
        var values = Array.prototype.slice.call(args)
        calls.push({ name: name, args: values })
        invoked(name, values)
        return answer
    }

    function callsOf(name) {
        return calls.filter(function (call) { return call.name === name })
    }

    function clearCalls() {
        calls.length = 0
    }
}
