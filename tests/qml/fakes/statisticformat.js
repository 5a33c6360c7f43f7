.pragma library
// The statistics' number format: value / divisor with one decimal and the unit right after it;
// "0 " and the unit when that reads 0.0.
function format(value, divisor, unit) {
    var text = value > 0 ? (value / divisor).toFixed(1) : "0.0"
    return text === "0.0" ? "0 " + unit : text + unit
}
