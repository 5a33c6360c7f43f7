.pragma library
// The maps the traffic statistics export, for tests to hand to FakeStatistic.

// What a history of per-minute deltas gives: the lists and their totals.
function traffic(input, output) {
    var sum = function (list) { return list.reduce(function (a, b) { return a + b }, 0) }
    return { input: sum(input), output: sum(output), history: { input: input, output: output } }
}

// A list of `length` values, value(i) each.
function series(length, value) {
    var list = []
    for (var i = 0; i < length; ++i)
        list.push(value(i))
    return list
}
