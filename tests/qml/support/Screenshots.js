// Saves a picture of what the window shows (overlay and popups included) as <name>.png in the
// run's screenshot folder, waiting for the grab to arrive rather than for a time.
// The offscreen platform cannot grab a window, but the scene graph can grab an item.
function save(testCase, item, name) {
    var window = item
    while (window.parent)
        window = window.parent
    var saved = null
    testCase.verify(window.grabToImage(function (result) {
        saved = result.saveToFile(screenshotDir + "/" + name + ".png")
    }), "grab of " + name)
    testCase.tryVerify(function () { return saved !== null }, 5000, "grab of " + name)
    testCase.verify(saved, "saving " + name)
}
