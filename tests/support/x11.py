"""A few X11 client calls through ctypes (libX11 is on every machine that runs the GUI tests):
top-level windows in stacking order, their names and whether they are shown, pixels of a window,
and a plain window of our own that covers the screen."""

import ctypes
import ctypes.util

_xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XDefaultRootWindow.restype = Window
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                             ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = Window
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XMapRaised.argtypes = [ctypes.c_void_p, Window]
_xlib.XRaiseWindow.argtypes = [ctypes.c_void_p, Window]
_xlib.XStoreName.argtypes = [ctypes.c_void_p, Window, ctypes.c_char_p]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
_xlib.XGetImage.restype = ctypes.c_void_p
_xlib.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                            ctypes.c_ulong, ctypes.c_int]
_xlib.XGetPixel.restype = ctypes.c_ulong
_xlib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_xlib.XDestroyImage.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_WindowAttributes)]

_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_xlib.XChangeProperty.argtypes = [ctypes.c_void_p, Window, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
PROP_MODE_REPLACE = 0
XA_STRING = 31
IS_VIEWABLE = 2
ALL_PLANES = ~0 & 0xFFFFFFFFFFFFFFFF
Z_PIXMAP = 2

# A window may go away between listing and asking; such errors must not end the test process.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
_xlib.XSetErrorHandler(_ERROR_HANDLER)


class Display:
    """A connection to the X display `name` (":5"); XAUTHORITY comes from the environment."""

    def __init__(self, name):
        self.handle = _xlib.XOpenDisplay(name.encode())
        if not self.handle:
            raise RuntimeError(f"cannot open display {name}")
        self.root = _xlib.XDefaultRootWindow(self.handle)

    def close(self):
        if self.handle:
            _xlib.XCloseDisplay(self.handle)
            self.handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _children(self, window):
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _xlib.XQueryTree(self.handle, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count)):
            return []
        found = [children[i] for i in range(count.value)]
        if children:
            _xlib.XFree(children)
        return found

    def name(self, window):
        text = ctypes.c_char_p()
        if _xlib.XFetchName(self.handle, window, ctypes.byref(text)) and text.value is not None:
            value = text.value.decode("utf-8", "replace")
            _xlib.XFree(text)
            return value
        return None

    def attributes(self, window):
        attributes = _WindowAttributes()
        if not _xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        return attributes

    def top_levels(self):
        """[(window, name, viewable)] of the root's children, bottom of the stack first."""
        found = []
        for window in self._children(self.root):
            attributes = self.attributes(window)
            found.append((window, self.name(window), bool(attributes and attributes.map_state == IS_VIEWABLE)))
        return found

    def find(self, name):
        """The viewable top-level windows called `name`."""
        return [window for window, title, viewable in self.top_levels() if title == name and viewable]

    def stack_position(self, window):
        return [w for w, _, _ in self.top_levels()].index(window)

    def cover(self, name="cover"):
        """A black window over the whole screen, raised to the top; returns it."""
        attributes = self.attributes(self.root)
        window = _xlib.XCreateSimpleWindow(self.handle, self.root, 0, 0, attributes.width, attributes.height, 0, 0, 0)
        _xlib.XStoreName(self.handle, window, name.encode())
        _xlib.XMapRaised(self.handle, window)
        _xlib.XSync(self.handle, 0)
        return window

    def set_resources(self, text):
        """Replaces the display's resource database (what xrdb loads), e.g. "Xft.dpi:\t144\n"."""
        data = text.encode()
        atom = _xlib.XInternAtom(self.handle, b"RESOURCE_MANAGER", 0)
        _xlib.XChangeProperty(self.handle, self.root, atom, XA_STRING, 8, PROP_MODE_REPLACE, data, len(data))
        _xlib.XSync(self.handle, 0)

    def request_close(self, window):
        """Asks a window to close as a window manager does (WM_DELETE_WINDOW)."""
        event = _XEvent()
        event.client.type = CLIENT_MESSAGE
        event.client.window = window
        event.client.message_type = _xlib.XInternAtom(self.handle, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = _xlib.XInternAtom(self.handle, b"WM_DELETE_WINDOW", 0)
        _xlib.XSendEvent(self.handle, window, 0, 0, ctypes.byref(event))
        _xlib.XSync(self.handle, 0)

    def raise_window(self, window):
        _xlib.XRaiseWindow(self.handle, window)
        _xlib.XSync(self.handle, 0)

    def destroy(self, window):
        _xlib.XDestroyWindow(self.handle, window)
        _xlib.XSync(self.handle, 0)

    def text_lines(self, window, left=0, right=None, dark=96):
        """How many separate bands of pixel rows hold dark pixels (text, or a dark bar) between
        the columns `left` and `right` of a window: one band per line of text on a light page."""
        attributes = self.attributes(window)
        if attributes is None or attributes.map_state != IS_VIEWABLE:
            return 0
        right = attributes.width if right is None else min(right, attributes.width)
        width = max(0, right - left)
        image = _xlib.XGetImage(self.handle, window, left, 0, width, attributes.height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return 0
        bands, inside = 0, False
        try:
            for y in range(attributes.height):
                inked = False
                for x in range(0, width, 2):
                    pixel = _xlib.XGetPixel(image, x, y)
                    red, green, blue = (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF
                    if (red * 299 + green * 587 + blue * 114) // 1000 < dark:
                        inked = True
                        break
                if inked and not inside:
                    bands += 1
                inside = inked
        finally:
            _xlib.XDestroyImage(image)
        return bands

    def pixel(self, window, x, y):
        """(red, green, blue) of one pixel of a shown window; None when it is not shown."""
        attributes = self.attributes(window)
        if attributes is None or attributes.map_state != IS_VIEWABLE:
            return None
        image = _xlib.XGetImage(self.handle, window, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            value = _xlib.XGetPixel(image, 0, 0)
        finally:
            _xlib.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def region(self, window, left, top, width, height):
        """The (red, green, blue) pixels of a rectangle of a shown window, row by row; [] when it
        is not shown."""
        attributes = self.attributes(window)
        if attributes is None or attributes.map_state != IS_VIEWABLE:
            return []
        image = _xlib.XGetImage(self.handle, window, left, top, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return []
        rows = []
        try:
            for y in range(height):
                row = []
                for x in range(width):
                    value = _xlib.XGetPixel(image, x, y)
                    row.append(((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF))
                rows.append(row)
        finally:
            _xlib.XDestroyImage(image)
        return rows

    def distinct_pixels(self, window, step=8, height=None):
        """How many different colours a window shows (in its top `height` rows), sampled every
        `step` pixels: 1 for a window that is not drawn yet, 0 for one that is not shown."""
        attributes = self.attributes(window)
        if attributes is None or attributes.map_state != IS_VIEWABLE:
            return 0
        height = attributes.height if height is None else min(height, attributes.height)
        image = _xlib.XGetImage(self.handle, window, 0, 0, attributes.width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return 0
        colours = set()
        try:
            for y in range(0, height, step):
                for x in range(0, attributes.width, step):
                    colours.add(_xlib.XGetPixel(image, x, y))
        finally:
            _xlib.XDestroyImage(image)
        return len(colours)
