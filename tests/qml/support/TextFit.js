// Finds the texts of a page or popup that do not fit as shown: cut off (elided, or past the
// lines a label allows), larger than their own box, out of the window or of a clipping parent,
// or drawn over another text or a picture. What a user sees is judged, so only texts and
// pictures that are shown count (visible, not faded out). Imported without .pragma library,
// so Text and Image name the QtQuick types of the test file's imports.

// Half a pixel either way is rounding, not overflow.
var slack = 1

function opacityOf(item) {
    var opacity = 1
    for (var current = item; current; current = current.parent)
        opacity *= current.opacity
    return opacity
}

function isShown(item) {
    return item.visible && item.width > 0 && item.height > 0 && opacityOf(item) > 0.01
}

function isText(item) {
    return typeof item.text === "string" && item.truncated !== undefined && item.contentWidth !== undefined
}

function isPicture(item) {
    return item.paintedWidth !== undefined && item.source !== undefined && String(item.source) !== ""
           && item.status === Image.Ready
}

function collect(item, found) {
    if (!isShown(item))
        return found
    if (isText(item) && item.text !== "")
        found.texts.push(item)
    else if (isPicture(item))
        found.pictures.push(item)
    for (var i = 0; i < item.children.length; ++i)
        collect(item.children[i], found)
    return found
}

function sceneRect(item, x, y, width, height) {
    var at = item.mapToItem(null, x, y)
    return { x: at.x, y: at.y, width: width, height: height }
}

// Where the text's own pixels lie: its content placed by its alignment within its padded box.
function textRect(item) {
    var box = textBox(item)
    var x = box.x
    var y = box.y
    if (item.effectiveHorizontalAlignment === Text.AlignRight)
        x += box.width - item.contentWidth
    else if (item.effectiveHorizontalAlignment === Text.AlignHCenter)
        x += (box.width - item.contentWidth) / 2
    if (item.verticalAlignment === Text.AlignBottom)
        y += box.height - item.contentHeight
    else if (item.verticalAlignment === Text.AlignVCenter)
        y += (box.height - item.contentHeight) / 2
    return sceneRect(item, x, y, item.contentWidth, item.contentHeight)
}

function textBox(item) {
    var left = item.leftPadding || 0
    var top = item.topPadding || 0
    return { x: left, y: top, width: item.width - left - (item.rightPadding || 0),
             height: item.height - top - (item.bottomPadding || 0) }
}

function pictureRect(item) {
    return sceneRect(item, (item.width - item.paintedWidth) / 2, (item.height - item.paintedHeight) / 2,
                     item.paintedWidth, item.paintedHeight)
}

function inside(inner, outer) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack
           && inner.x + inner.width <= outer.x + outer.width + slack
           && inner.y + inner.height <= outer.y + outer.height + slack
}

function overlap(a, b) {
    return a.x + slack < b.x + b.width && b.x + slack < a.x + a.width
           && a.y + slack < b.y + b.height && b.y + slack < a.y + a.height
}

function describe(item) {
    var names = []
    for (var current = item; current && names.length < 3; current = current.parent) {
        if (current.objectName)
            names.push(current.objectName)
    }
    return "\"" + item.text.replace(/<[^>]*>/g, "") + "\"" + (names.length ? " (" + names.join(" < ") + ")" : "")
}

function round(rect) {
    return "[" + Math.round(rect.x) + "," + Math.round(rect.y) + " " + Math.round(rect.width) + "x"
           + Math.round(rect.height) + "]"
}

// The faults of everything shown under root, a window of windowWidth x windowHeight.
function faults(root, windowWidth, windowHeight) {
    var found = collect(root, { texts: [], pictures: [] })
    var window = { x: 0, y: 0, width: windowWidth, height: windowHeight }
    var list = []
    var rects = []
    for (var i = 0; i < found.texts.length; ++i) {
        var item = found.texts[i]
        var rect = textRect(item)
        rects.push(rect)
        var box = textBox(item)
        if (item.truncated)
            list.push(describe(item) + " is cut off")
        else if (item.contentWidth > box.width + slack || item.contentHeight > box.height + slack)
            list.push(describe(item) + " is larger than its box: " + Math.round(item.contentWidth) + "x"
                      + Math.round(item.contentHeight) + " in " + Math.round(box.width) + "x" + Math.round(box.height))
        if (!inside(rect, window))
            list.push(describe(item) + " runs out of the window " + round(rect))
        for (var parent = item.parent; parent; parent = parent.parent) {
            if (parent.clip && !inside(rect, sceneRect(parent, 0, 0, parent.width, parent.height))) {
                list.push(describe(item) + " is clipped by " + (parent.objectName || "its parent") + " " + round(rect))
                break
            }
        }
    }
    for (i = 0; i < found.texts.length; ++i) {
        for (var j = i + 1; j < found.texts.length; ++j) {
            if (overlap(rects[i], rects[j]))
                list.push(describe(found.texts[i]) + " overlaps " + describe(found.texts[j]))
        }
        for (j = 0; j < found.pictures.length; ++j) {
            if (overlap(rects[i], pictureRect(found.pictures[j])))
                list.push(describe(found.texts[i]) + " overlaps the picture " + found.pictures[j].source)
        }
    }
    return list
}
