#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A file system in memory, of one flat directory, that fails as file
systems do that the kernel's own do not: the tests of the counter mount
it with FUSE and run the counter in it.

    lossy_fs.py MOUNTPOINT MODE [NAME=TEXT ...]

MODE is one of
  lose-at-close      writes are held back until the close of a handle, as a
                     network file system writes them out then; that write-out
                     fails with EIO and the bytes are lost
  getattr-fails-once the first look at a name fails with EIO
  full-after-a-byte  the file system has room for one byte more than it
                     held when it was mounted; past that, ENOSPC
  plain              nothing fails

NAME=TEXT lays out files before the mount (TEXT with \\r and \\n escapes).
"""
import errno
import stat
import sys
import time

import fusepy


class LossyFs(fusepy.Operations):
    def __init__(self, mode, files):
        self.mode = mode
        self.files = {name: bytearray(text) for name, text in files.items()}
        self.meta = {name: self._new_meta(0o644) for name in files}
        self.held = {}  # handle: [(offset, bytes)] written but not yet out
        self.next_handle = 1
        self.lookup_failed = False
        self.room = sum(len(data) for data in self.files.values()) + 1

    @staticmethod
    def _new_meta(mode):
        now = time.time()
        return {"mode": mode, "uid": 0, "gid": 0, "time": now}

    def _name(self, path):
        name = path.lstrip("/")
        if "/" in name:
            raise fusepy.FuseOSError(errno.ENOENT)
        return name

    def getattr(self, path, fh=None):
        now = time.time()
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o777, "st_nlink": 2, "st_mtime": now, "st_ctime": now,
                    "st_atime": now}
        name = self._name(path)
        if self.mode == "getattr-fails-once" and not self.lookup_failed:
            self.lookup_failed = True
            raise fusepy.FuseOSError(errno.EIO)
        if name not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        meta = self.meta[name]
        return {"st_mode": stat.S_IFREG | meta["mode"], "st_nlink": 1, "st_size": len(self.files[name]),
                "st_uid": meta["uid"], "st_gid": meta["gid"], "st_mtime": meta["time"],
                "st_ctime": meta["time"], "st_atime": meta["time"]}

    def readdir(self, path, fh):
        return [".", ".."] + sorted(self.files)

    def getxattr(self, path, name, position=0):
        raise fusepy.FuseOSError(errno.ENODATA)

    def listxattr(self, path):
        return []

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1024, "f_bfree": 1024, "f_bavail": 1024,
                "f_files": 1024, "f_ffree": 1024, "f_namemax": 255}

    def _handle(self):
        handle = self.next_handle
        self.next_handle += 1
        self.held[handle] = []
        return handle

    def create(self, path, mode, fi=None):
        name = self._name(path)
        if name in self.files:
            raise fusepy.FuseOSError(errno.EEXIST)
        self.files[name] = bytearray()
        self.meta[name] = self._new_meta(mode & 0o7777)
        return self._handle()

    def open(self, path, flags):
        name = self._name(path)
        if name not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        if flags & getattr(__import__("os"), "O_TRUNC"):
            self.files[name][:] = b""
        return self._handle()

    def read(self, path, size, offset, fh):
        return bytes(self.files[self._name(path)][offset:offset + size])

    def _put(self, name, offset, data):
        buffer = self.files[name]
        if len(buffer) < offset:
            buffer.extend(b"\0" * (offset - len(buffer)))
        buffer[offset:offset + len(data)] = data
        self.meta[name]["time"] = time.time()

    def _used(self):
        return sum(len(data) for data in self.files.values())

    def write(self, path, data, offset, fh):
        name = self._name(path)
        if self.mode == "lose-at-close":
            self.held.setdefault(fh, []).append((offset, bytes(data)))
            return len(data)
        if self.mode == "full-after-a-byte":
            growth = max(0, offset + len(data) - len(self.files[name]))
            free = self.room - self._used()
            if growth > free:
                taken = len(data) - (growth - free)
                if taken <= 0:
                    raise fusepy.FuseOSError(errno.ENOSPC)
                data = data[:taken]
        self._put(name, offset, data)
        return len(data)

    def flush(self, path, fh):
        writes = self.held.get(fh, [])
        self.held[fh] = []
        if writes:
            raise fusepy.FuseOSError(errno.EIO)  # what was held back is lost
        return 0

    def release(self, path, fh):
        self.held.pop(fh, None)
        return 0

    def truncate(self, path, length, fh=None):
        name = self._name(path)
        buffer = self.files[name]
        if length < len(buffer):
            del buffer[length:]
        else:
            buffer.extend(b"\0" * (length - len(buffer)))
        self.meta[name]["time"] = time.time()
        return 0

    def chmod(self, path, mode):
        self.meta[self._name(path)]["mode"] = mode & 0o7777
        return 0

    def chown(self, path, uid, gid):
        return 0

    def utimens(self, path, times=None):
        return 0

    def unlink(self, path):
        name = self._name(path)
        if name not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        del self.files[name]
        del self.meta[name]
        return 0

    def link(self, target, source):
        new, old = self._name(target), self._name(source)
        if new in self.files:
            raise fusepy.FuseOSError(errno.EEXIST)
        if old not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        # One flat directory of copies: a second name stands for the same
        # bytes only until either is written, which the counter never does.
        self.files[new] = self.files[old]
        self.meta[new] = self.meta[old]
        return 0

    def rename(self, old, new):
        source, target = self._name(old), self._name(new)
        if source not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        self.files[target] = self.files.pop(source)
        self.meta[target] = self.meta.pop(source)
        return 0


def main():
    mountpoint, mode = sys.argv[1], sys.argv[2]
    files = {}
    for argument in sys.argv[3:]:
        name, text = argument.split("=", 1)
        files[name] = text.replace("\\r", "\r").replace("\\n", "\n").encode()
    fusepy.FUSE(LossyFs(mode, files), mountpoint, foreground=True, nothreads=True, default_permissions=True)


if __name__ == "__main__":
    main()
