#!/usr/bin/env python3
# Prints the target of a Windows shell link (.lnk) as its LinkInfo holds
# it: the local base path followed by the common path suffix (MS-SHLLINK
# 2.3). Exits 1 when the file is no shell link or has no local path.
#   lnk_target.py FILE.lnk
import struct
import sys

HEADER_SIZE = 0x4C
HAS_ID_LIST, HAS_LINK_INFO = 0x1, 0x2


def c_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("mbcs" if sys.platform == "win32" else "cp1252")


def main():
    data = open(sys.argv[1], "rb").read()
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        sys.exit("not a shell link: " + sys.argv[1])
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = HEADER_SIZE
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & HAS_LINK_INFO:
        sys.exit("the link has no LinkInfo")
    _size, _header, info_flags, _volume, base, _network, suffix = struct.unpack_from("<7I", data, at)
    if not info_flags & 0x1:  # VolumeIDAndLocalBasePath
        sys.exit("the link has no local path")
    print(c_string(data, at + base) + c_string(data, at + suffix))


main()
