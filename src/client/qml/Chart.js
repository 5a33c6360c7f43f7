.pragma library
// The line chart's own part: option defaults, the value scale, and the tooltip painter.
// The lines, areas and axes are drawn by Qt Charts (CanvasChart.qml); what Qt Charts has no
// counterpart for (tooltips, highlighted points, ticks between labels) is painted here on the
// chart's canvas.

// Defaults for every option a page leaves out.
var defaultOptions = {
    scaleShowLabels: true,
    scaleLabel: "<%=value%>",
    scaleFontSize: 12,
    scaleFontColor: "#666",
    scaleLineColor: "rgba(0,0,0,.1)",
    scaleGridLineColor: "rgba(0,0,0,.05)",
    hideXGridLines: false,
    hideYGridLines: false,
    hideXTicksForEmptyLabels: false,
    scaleYSteps: 0,
    maxYScaleValueForDecimalLabels: 0,
    afterDecimalPoint: 0,
    datasetStrokeWidth: 2,
    pointDot: false,
    pointDotRadius: 3,
    pointDotStrokeWidth: 1,
    pointHitDetectionRadius: 20,
    showTooltips: true,
    showTooltipTimeRange: false,
    tooltipFillColor: "rgba(0,0,0,0.8)",
    tooltipFontColor: "#fff",
    tooltipFontSize: 14,
    tooltipFontStyle: "normal",
    tooltipTitleFontSize: 14,
    tooltipTitleFontStyle: "bold",
    tooltipTitleFontColor: "#fff",
    tooltipBorderColor: "",
    tooltipCornerRadius: 6,
    tooltipXPadding: 6,
    tooltipYPadding: 6,
    tooltipCaretSize: 8,
    chartId: ""
}

function merge(options) {
    var result = {}
    for (var key in defaultOptions)
        result[key] = defaultOptions[key]
    for (key in options)
        result[key] = options[key]
    return result
}

// Step sizes the scale uses, per power of ten.
var niceSteps = [1, 2, 2.5, 5, 10]

// The value axis for series whose largest value is `maxValue`: { max, steps, decimals }.
// Below maxYScaleValueForDecimalLabels the labels carry afterDecimalPoint decimals, else none,
// and each step is a round number the labels can show exactly.
function valueScale(maxValue, options) {
    var steps = options.scaleYSteps > 0 ? Math.round(options.scaleYSteps) : 4
    var top = maxValue > 0 ? maxValue : 0
    var decimals = top < options.maxYScaleValueForDecimalLabels ? Math.max(0, Math.round(options.afterDecimalPoint)) : 0
    var smallest = Math.pow(10, -decimals)
    var raw = top / steps
    var step = smallest
    if (raw > smallest) {
        var magnitude = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10))
        for (var i = 0; i < niceSteps.length; ++i) {
            step = niceSteps[i] * magnitude
            if (step >= raw - 1e-12)
                break
        }
        // A step the labels cannot show exactly (2.5 with no decimals) is rounded up to one
        // they can.
        if (!isExact(step, decimals))
            step = Math.ceil(step / smallest - 1e-9) * smallest
        step = Math.max(step, smallest)
    }
    return { max: step * steps, steps: steps, decimals: decimals }
}

function isExact(value, decimals) {
    var scaled = value * Math.pow(10, decimals)
    return Math.abs(scaled - Math.round(scaled)) < 1e-9
}

// The label template ("<%=value%>", possibly with text around it) as a printf format.
function labelFormat(template, decimals) {
    var marker = /<%=\s*value\s*%>/
    var parts = String(template).split(marker)
    var escaped = parts.map(function (part) { return part.replace(/%/g, "%%") })
    return escaped.join("%." + decimals + "f")
}

function formatValue(template, value, decimals) {
    return String(template).replace(/<%=\s*value\s*%>/g, Number(value).toFixed(decimals))
}

// The index of the point the pointer is over, or -1: the nearest point by x, when the pointer
// is within the point's radius and the hit radius of it.
function hitIndex(mouseX, pointXs, options) {
    var best = -1
    var bestDistance = 0
    for (var i = 0; i < pointXs.length; ++i) {
        var distance = Math.abs(mouseX - pointXs[i])
        if (best < 0 || distance < bestDistance) {
            best = i
            bestDistance = distance
        }
    }
    if (best < 0 || bestDistance >= options.pointDotRadius + options.pointHitDetectionRadius)
        return -1
    return best
}

function font(style, size, family) {
    var weight = style === "bold" ? "bold " : (style === "italic" ? "italic " : "")
    return weight + size + "px \"" + family + "\""
}

function roundedRect(ctx, x, y, width, height, radius) {
    ctx.beginPath()
    ctx.moveTo(x + radius, y)
    ctx.lineTo(x + width - radius, y)
    ctx.arcTo(x + width, y, x + width, y + radius, radius)
    ctx.lineTo(x + width, y + height - radius)
    ctx.arcTo(x + width, y + height, x + width - radius, y + height, radius)
    ctx.lineTo(x + radius, y + height)
    ctx.arcTo(x, y + height, x, y + height - radius, radius)
    ctx.lineTo(x, y + radius)
    ctx.arcTo(x, y, x + radius, y, radius)
    ctx.closePath()
}

// Dots for every point of each series (pointDot), in the series' point colours.
// series: [{ points: [{x, y}], color, strokeColor }]
function drawPoints(ctx, series, options) {
    if (!options.pointDot)
        return
    ctx.lineWidth = options.pointDotStrokeWidth
    for (var s = 0; s < series.length; ++s) {
        ctx.fillStyle = series[s].color
        ctx.strokeStyle = series[s].strokeColor
        for (var i = 0; i < series[s].points.length; ++i) {
            var p = series[s].points[i]
            ctx.beginPath()
            ctx.arc(p.x, p.y, options.pointDotRadius, 0, 2 * Math.PI)
            ctx.fill()
            ctx.stroke()
        }
    }
}

// Small ticks under points whose x label is empty: the axis marks labelled points only.
function drawEmptyLabelTicks(ctx, xs, baseline, labels, options) {
    ctx.strokeStyle = options.scaleLineColor
    ctx.lineWidth = 1
    ctx.beginPath()
    for (var i = 0; i < xs.length; ++i) {
        if (labels[i] !== "")
            continue
        ctx.moveTo(Math.round(xs[i]) + 0.5, baseline)
        ctx.lineTo(Math.round(xs[i]) + 0.5, baseline + 5)
    }
    ctx.stroke()
}

// The tooltip of one point: the highlighted points of every series and a box with the title
// and one line per series (colour mark, name, value), kept inside width x height.
// tip: { title: [lines], rows: [{ text, color }], points: [{x, y, fill, stroke}] }
function drawTooltip(ctx, tip, options, family, width, height) {
    for (var p = 0; p < tip.points.length; ++p) {
        var point = tip.points[p]
        ctx.beginPath()
        ctx.arc(point.x, point.y, options.pointDotRadius + 1, 0, 2 * Math.PI)
        ctx.fillStyle = point.fill
        ctx.fill()
        ctx.lineWidth = 3
        ctx.strokeStyle = point.stroke
        ctx.stroke()
    }

    var titleFont = font(options.tooltipTitleFontStyle, options.tooltipTitleFontSize, family)
    var rowFont = font(options.tooltipFontStyle, options.tooltipFontSize, family)
    var markSize = options.tooltipFontSize
    var lineGap = 2
    var textWidth = 0
    ctx.font = titleFont
    for (var t = 0; t < tip.title.length; ++t)
        textWidth = Math.max(textWidth, ctx.measureText(tip.title[t]).width)
    ctx.font = rowFont
    for (var r = 0; r < tip.rows.length; ++r)
        textWidth = Math.max(textWidth, markSize + 4 + ctx.measureText(tip.rows[r].text).width)
    var boxWidth = textWidth + 2 * options.tooltipXPadding
    var boxHeight = 2 * options.tooltipYPadding + tip.title.length * (options.tooltipTitleFontSize + lineGap)
                    + tip.rows.length * (options.tooltipFontSize + lineGap)

    // Beside the highest point, on whichever side has room.
    var anchor = tip.points.length > 0 ? tip.points[0] : { x: width / 2, y: height / 2 }
    for (p = 1; p < tip.points.length; ++p) {
        if (tip.points[p].y < anchor.y)
            anchor = tip.points[p]
    }
    var x = anchor.x + options.tooltipCaretSize
    if (x + boxWidth > width)
        x = anchor.x - options.tooltipCaretSize - boxWidth
    x = Math.max(0, x)
    var y = Math.min(Math.max(0, anchor.y - boxHeight / 2), Math.max(0, height - boxHeight))

    roundedRect(ctx, x, y, boxWidth, boxHeight, options.tooltipCornerRadius)
    ctx.fillStyle = options.tooltipFillColor
    ctx.fill()
    if (options.tooltipBorderColor !== "") {
        ctx.lineWidth = 1
        ctx.strokeStyle = options.tooltipBorderColor
        ctx.stroke()
    }

    ctx.textBaseline = "top"
    ctx.textAlign = "left"
    var lineY = y + options.tooltipYPadding
    ctx.font = titleFont
    ctx.fillStyle = options.tooltipTitleFontColor
    for (t = 0; t < tip.title.length; ++t) {
        ctx.fillText(tip.title[t], x + options.tooltipXPadding, lineY)
        lineY += options.tooltipTitleFontSize + lineGap
    }
    ctx.font = rowFont
    for (r = 0; r < tip.rows.length; ++r) {
        ctx.fillStyle = tip.rows[r].color
        ctx.fillRect(x + options.tooltipXPadding, lineY + 1, markSize - 2, markSize - 2)
        ctx.fillStyle = options.tooltipFontColor
        ctx.fillText(tip.rows[r].text, x + options.tooltipXPadding + markSize + 4, lineY)
        lineY += options.tooltipFontSize + lineGap
    }
    return { x: x, y: y, width: boxWidth, height: boxHeight }
}
