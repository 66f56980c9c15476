#!/usr/bin/python3
"""A drive whose reads wait: the files of a folder, served read-only through
FUSE, each read answered only after a delay. It stands in for a network
drive that is waking up, or a placeholder of a cloud-synced folder that is
fetched when it is first read.

Like a network drive (and unlike a FUSE server that ignores it), it gives
up a read whose caller has been interrupted: when the reading thread gets a
signal (its process ends), the read fails with EINTR at once. Without
that, Linux keeps a thread whose read the server has taken in the kernel,
unkillable even by SIGKILL, until the server answers.

Every read is logged in FOLDER/reads.log, one line as it begins and one as
it ends: "begin", "answer" or "give-up", then the file's path in the drive
and the read's offset in the file (a read from offset 0 starts a new pass
over the file).
A test tells from it that a program did not wait for its read (the read was
given up when the program ended, not answered), that the read still waited
when the program did something, and how many reads of a file began.

    slow_drive.py mount FOLDER SECONDS   # FOLDER/files served at FOLDER/drive
    slow_drive.py unmount FOLDER

Run with Debian's python3 (module fusepy, package python3-fusepy) where
/dev/fuse exists. Mounting takes root: run by a user, it mounts through
`sudo -n` (nobody is there to type a password while the tests run), for
every user to read (allow_other); the folders stay the caller's.
"""

import errno
import os
import subprocess
import sys
import time

import fusepy
from fusepy import FUSE, FuseOSError, Operations

# Whether the request being served has been interrupted by its caller.
_interrupted = fusepy._libfuse.fuse_interrupted


class SlowDrive(Operations):
    def __init__(self, root, delay, log):
        self.root = root
        self.delay = delay
        self.log = log

    def _note(self, event, path, offset):
        # One write of a whole line to a file opened for appending: the lines
        # of the drive's threads never mix.
        os.write(self.log, f'{event} {path} {offset}\n'.encode())

    def _full(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._full(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid', 'st_atime', 'st_mtime', 'st_ctime')
        return {key: getattr(st, key) for key in keys}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._full(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._full(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        self._note('begin', path, offset)
        end = time.monotonic() + self.delay
        while time.monotonic() < end:
            if _interrupted():
                self._note('give-up', path, offset)
                raise FuseOSError(errno.EINTR)
            time.sleep(0.005)
        data = os.pread(fh, size, offset)
        self._note('answer', path, offset)
        return data

    def release(self, path, fh):
        os.close(fh)


def unmount(drive):
    # A drive left by a run that was cut short answers nothing: lazily.
    if os.path.ismount(drive):
        if subprocess.call(['fusermount3', '-u', drive], stderr=subprocess.DEVNULL) != 0:
            subprocess.call(['umount', '-l', drive])


def as_root():
    """Runs this script again as root through sudo, unless it is root."""
    if os.geteuid() == 0:
        return
    try:
        os.execvp('sudo', ['sudo', '-n', sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    except OSError as e:
        sys.exit(f'slow_drive: mounting takes root, and sudo cannot be run: {e}')


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ('mount', 'unmount'):
        sys.exit(__doc__)
    folder = os.path.abspath(sys.argv[2])
    files, drive = os.path.join(folder, 'files'), os.path.join(folder, 'drive')
    if sys.argv[1] == 'unmount':
        if os.path.ismount(drive):
            as_root()
            unmount(drive)
        return
    if not os.path.exists('/dev/fuse'):
        sys.exit('slow_drive: /dev/fuse is missing: FUSE is not available here')
    os.makedirs(files, exist_ok=True)
    os.makedirs(drive, exist_ok=True)
    as_root()
    unmount(drive)
    delay = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    log = os.open(os.path.join(folder, 'reads.log'), os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_APPEND, 0o644)
    # Reads reach the drive every time (direct_io: no page cache), each
    # answered by a thread of its own; the process goes to the background
    # once the drive is mounted.
    FUSE(SlowDrive(files, delay, log), drive, foreground=False, nothreads=False, ro=True, direct_io=True,
         allow_other=True)


if __name__ == '__main__':
    main()
