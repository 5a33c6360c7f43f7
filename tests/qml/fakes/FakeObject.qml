import QtQml 2.11

// Base of the fakes that stand in for the native objects the pages find in their context.
// Everything declared here is test machinery: the contract test holds a fake only to what its
// own file declares, so these members never need a counterpart in the real class.
QtObject {
    // Every call of a faked invokable, oldest first: { name: "login", args: [ "user", "pw" ] }.
    // Filled in place and never reassigned: pages call invokables from bindings, and a binding
    // that read and replaced the list would depend on itself.
    readonly property var calls: []
    // What an invokable answers, by name; without an entry it answers its default.
    property var answers: ({})

    signal invoked(string name, var args)

    // For the fake's invokables: records the call and returns the answer.
    function record(name, args, defaultAnswer) {
        var values = Array.prototype.slice.call(args)
        calls.push({ name: name, args: values })
        invoked(name, values)
        return answers.hasOwnProperty(name) ? answers[name] : defaultAnswer
    }

    function callsOf(name) {
        return calls.filter(function (call) { return call.name === name })
    }

    function clearCalls() {
        calls.length = 0
    }
}
