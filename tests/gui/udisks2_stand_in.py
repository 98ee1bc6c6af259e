'''A stand-in for udisks2 for the GUI tests (a python-dbusmock template).

Parameters: "device", the device path that ResolveDevice knows, and "image", the file whose
read-only descriptor OpenDevice hands out for it. "refuse": a device path whose OpenDevice
answers as udisks2 does when the user dismisses the authorisation prompt. "mounted" with
"mount point": a device mounted there, whose Filesystem.Unmount unmounts it as udisks2 would
(the test runs as root).
'''

import dbus
from dbusmock.mockobject import get_object

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2/Manager'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True

BLOCK_IFACE = 'org.freedesktop.UDisks2.Block'
FILESYSTEM_IFACE = 'org.freedesktop.UDisks2.Filesystem'


def block_object(device):
    name = ''.join(c if c.isalnum() else '_%02x' % ord(c) for c in device.split('/')[-1])
    return '/org/freedesktop/UDisks2/block_devices/' + name


def load(mock, parameters):
    known = {}
    for key in ('device', 'refuse', 'mounted'):
        if key in parameters:
            known[parameters[key]] = block_object(parameters[key])
    mock.AddMethod(MAIN_IFACE, 'ResolveDevice', 'a{sv}a{sv}', 'ao',
                   'ret = []\n'
                   f'for device, path in {known!r}.items():\n'
                   '    if device == args[0].get("path"):\n'
                   '        ret.append(dbus.ObjectPath(path))\n')
    if 'device' in parameters:
        image = parameters['image']
        mock.AddObject(block_object(parameters['device']), BLOCK_IFACE, {}, [
            ('OpenDevice', 'sa{sv}', 'h',
             'os = __import__("os")\n'
             'if args[0] != "r":\n'
             '    raise dbus.exceptions.DBusException("only read-only here", '
             'name="org.freedesktop.UDisks2.Error.Failed")\n'
             f'fd = os.open({image!r}, os.O_RDONLY)\n'
             'ret = dbus.types.UnixFd(fd)\n'
             'os.close(fd)\n'),
        ])
    if 'refuse' in parameters:
        mock.AddObject(block_object(parameters['refuse']), BLOCK_IFACE, {}, [
            ('OpenDevice', 'sa{sv}', 'h',
             'raise dbus.exceptions.DBusException("Not authorized to perform operation", '
             'name="org.freedesktop.UDisks2.Error.NotAuthorizedDismissed")'),
        ])
    if 'mounted' in parameters:
        path = block_object(parameters['mounted'])
        mock.AddObject(path, BLOCK_IFACE, {}, [])
        get_object(path).AddMethod(
            FILESYSTEM_IFACE, 'Unmount', 'a{sv}', '',
            'subprocess = __import__("subprocess")\n'
            f'if subprocess.run(["umount", {parameters["mount point"]!r}]).returncode != 0:\n'
            '    raise dbus.exceptions.DBusException("target is busy", '
            'name="org.freedesktop.UDisks2.Error.DeviceBusy")\n')
