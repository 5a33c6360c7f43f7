.pragma library
// Code points of the icon font (FontFactory.awesomeSolid) by the names the pages use.

var times = "\uf00d"
var info = "\uf129"
var check = "\uf00c"
var thumbsUp = "\uf164"
var thumbsDown = "\uf165"
var arrowDown = "\uf063"
var arrowUp = "\uf062"
var user = "\uf007"
var lock = "\uf023"
