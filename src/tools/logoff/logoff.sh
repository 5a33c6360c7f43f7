#!/bin/sh
# Run by the service (as root) when the client quits. The Windows build cleaned up the session's
# network leftovers here; on Linux the tunnel devices and their routes vanish with the tunnel
# programs, so there is nothing left to undo.
exit 0
