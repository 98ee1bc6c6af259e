"""An image mounted through exfat-fuse on a loop device, as the benches write their real cards."""

import contextlib
import os
import subprocess
import tempfile


@contextlib.contextmanager
def exfat_mounted(image):
    """Yields the folder IMAGE is mounted on; unmounts and detaches the loop device whatever
    the body does, since a machine has only a few loop devices."""
    loop = subprocess.run(["losetup", "-f", "--show", image], check=True, capture_output=True,
                          text=True).stdout.strip()
    mount = tempfile.mkdtemp(prefix="varnel-bench-exfat-")
    try:
        subprocess.run(["mount.exfat-fuse", loop, mount], check=True, capture_output=True)
        try:
            yield mount
        finally:
            subprocess.run(["umount", mount], check=True)
    finally:
        os.rmdir(mount)
        subprocess.run(["losetup", "-d", loop], check=True)
