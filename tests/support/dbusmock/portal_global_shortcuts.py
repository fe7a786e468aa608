'''xdg-desktop-portal GlobalShortcuts mock for the tests

A session per CreateSession, the shortcuts of the last BindShortcuts per session, Response signals on the request
objects as the portal sends them, and Mock methods to read what was bound and to press a shortcut.
Parameters: {"refuse": true} makes every BindShortcuts answer "cancelled" (code 1).
'''

import json

import dbus
from dbusmock import MOCK_IFACE, mockobject
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({'version': dbus.UInt32(1)}, signature='sv'))
    mockobject.portal_bound = {}
    mockobject.portal_refuse = bool(parameters.get('refuse', False))


def _caller(sender):
    return sender[1:].replace('.', '_')


def _answer(main, path, code, results):
    if path not in mockobject.objects:
        main.AddObject(path, REQUEST_IFACE, {}, [])
    request = mockobject.objects[path]

    def emit():
        request.EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                           [dbus.UInt32(code), dbus.Dictionary(results, signature='sv')])
        return False

    # After the method's reply, as the portal does.
    GLib.idle_add(emit)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender):
    token = str(options.get('handle_token', 'create'))
    session_token = str(options.get('session_handle_token', 'session'))
    session = f'{MAIN_OBJ}/session/{_caller(sender)}/{session_token}'
    if session not in mockobject.objects:
        self.AddObject(session, SESSION_IFACE, {}, [('Close', '', '', 'portal_bound.pop(self.path, None)')])
    request = f'{MAIN_OBJ}/request/{_caller(sender)}/{token}'
    return _answer(self, request, 0, {'session_handle': dbus.String(session)})


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
def BindShortcuts(self, session, shortcuts, parent_window, options, sender):
    token = str(options.get('handle_token', 'bind'))
    request = f'{MAIN_OBJ}/request/{_caller(sender)}/{token}'
    if mockobject.portal_refuse:
        return _answer(self, request, 1, {})
    bound = [(str(sid), str(props.get('preferred_trigger', ''))) for sid, props in shortcuts]
    mockobject.portal_bound[str(session)] = bound
    answered = dbus.Array([dbus.Struct((dbus.String(sid), dbus.Dictionary(
        {'description': dbus.String(sid), 'trigger_description': dbus.String(trigger)}, signature='sv')))
        for sid, trigger in bound], signature='(sa{sv})')
    return _answer(self, request, 0, {'shortcuts': answered})


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='s')
def BoundShortcuts(_):
    '''The open sessions and their shortcuts, as JSON: {session: [[id, trigger], ...]}.'''
    return json.dumps(mockobject.portal_bound)


@dbus.service.method(MOCK_IFACE, in_signature='os', out_signature='')
def Press(self, session, shortcut_id):
    '''The user presses a bound shortcut.'''
    self.EmitSignal(MAIN_IFACE, 'Activated', 'osta{sv}',
                    [dbus.ObjectPath(session), dbus.String(shortcut_id), dbus.UInt64(0),
                     dbus.Dictionary({}, signature='sv')])
