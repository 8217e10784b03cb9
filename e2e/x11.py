"""What a window manager would do to the program's window, through libX11 (ctypes, no extra package):
find a top-level window by title and ask it to close as the title bar's close button does."""
import ctypes
import ctypes.util
import os

_x11 = None


def _lib():
    global _x11
    if _x11 is None:
        _x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        _x11.XOpenDisplay.restype = ctypes.c_void_p
        _x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _x11.XDefaultRootWindow.restype = ctypes.c_ulong
        _x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        _x11.XInternAtom.restype = ctypes.c_ulong
        _x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_uint)]
        _x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        _x11.XFree.argtypes = [ctypes.c_void_p]
        _x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        _x11.XFlush.argtypes = [ctypes.c_void_p]
        _x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        _x11.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        _x11.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        _x11.XGetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p,
                                           ctypes.POINTER(ctypes.c_long)]
        _x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        _x11.XGetImage.restype = ctypes.c_void_p
        _x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        _x11.XGetPixel.restype = ctypes.c_ulong
        _x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        _x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        _x11.XSetErrorHandler.restype = ctypes.c_void_p
        _x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        # A top-level window listed by XQueryTree may be gone by the time it is asked for its name or size
        # (the program makes and drops short-lived windows while it starts): Xlib's default handler would
        # end this process on that BadWindow. The call fails instead, and reads as "no such window".
        _x11.XSetErrorHandler(_ignore_x_error)
    return _x11


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@_ERROR_HANDLER
def _ignore_x_error(display, event):
    return 0


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class _SizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
                ("max_width", ctypes.c_int), ("max_height", ctypes.c_int), ("width_inc", ctypes.c_int),
                ("height_inc", ctypes.c_int), ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
                ("base_width", ctypes.c_int), ("base_height", ctypes.c_int), ("win_gravity", ctypes.c_int)]


_P_MIN_SIZE = 1 << 4
_ALL_PLANES = 0xFFFFFFFFFFFFFFFF
_Z_PIXMAP = 2


class Display:
    def __init__(self):
        self.lib = _lib()
        self.dpy = self.lib.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
        if not self.dpy:
            raise RuntimeError("cannot open X display %r" % os.environ.get("DISPLAY"))

    def close(self):
        self.lib.XCloseDisplay(self.dpy)

    def find_window(self, title):
        """A top-level window whose WM_NAME is `title`, or None."""
        root = self.lib.XDefaultRootWindow(self.dpy)
        root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.lib.XQueryTree(self.dpy, root, ctypes.byref(root_ret), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        for i in range(count.value):
            if self._utf8_name(children[i]) == title:
                found = children[i]
                break
            name = ctypes.c_char_p()
            if self.lib.XFetchName(self.dpy, children[i], ctypes.byref(name)) and name.value is not None:
                if name.value.decode("utf-8", "replace") == title:
                    found = children[i]
                self.lib.XFree(name)
            if found:
                break
        if children:
            self.lib.XFree(children)
        return found

    def geometry(self, window):
        """(width, height, mapped) of a window; (0, 0, False) once it is gone."""
        attrs = _Attributes()
        if not self.lib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attrs)):
            return 0, 0, False
        return attrs.width, attrs.height, attrs.map_state == 2

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window."""
        event = _Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = self.lib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.lib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(self.dpy)

    def wm_class(self, window):
        """(instance name, class name) of WM_CLASS, as a desktop matches StartupWMClass against."""
        hint = _ClassHint()
        if not self.lib.XGetClassHint(self.dpy, window, ctypes.byref(hint)):
            return None
        names = []
        for pointer in (hint.res_name, hint.res_class):
            names.append(ctypes.string_at(pointer).decode() if pointer else None)
            if pointer:
                self.lib.XFree(pointer)
        return tuple(names)

    def min_size(self, window):
        """The minimum (width, height) the window asks the window manager to keep, or None."""
        hints, supplied = _SizeHints(), ctypes.c_long()
        if not self.lib.XGetWMNormalHints(self.dpy, window, ctypes.byref(hints), ctypes.byref(supplied)):
            return None
        return (hints.min_width, hints.min_height) if hints.flags & _P_MIN_SIZE else None

    def pixel(self, window, x, y):
        """(red, green, blue) of the window's pixel at (x, y) as it is on the screen now (24-bit TrueColor)."""
        image = self.lib.XGetImage(self.dpy, window, x, y, 1, 1, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            raise RuntimeError("cannot read the pixel at %d,%d" % (x, y))
        value = self.lib.XGetPixel(image, 0, 0)
        self.lib.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def focused_window(self):
        """The window that has the keyboard focus."""
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self.lib.XGetInputFocus(self.dpy, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def _utf8_name(self, window):
        """_NET_WM_NAME, the title as UTF-8 (WM_NAME cannot hold every character of a title)."""
        atom = self.lib.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        utf8 = self.lib.XInternAtom(self.dpy, b"UTF8_STRING", 0)
        kind, fmt, items, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.lib.XGetWindowProperty(self.dpy, window, atom, 0, 1024, 0, utf8, ctypes.byref(kind),
                                       ctypes.byref(fmt), ctypes.byref(items), ctypes.byref(left),
                                       ctypes.byref(data)) != 0 or not data.value:
            return None
        text = ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
        self.lib.XFree(data)
        return text
