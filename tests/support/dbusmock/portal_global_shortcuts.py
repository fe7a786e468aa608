'''xdg-desktop-portal GlobalShortcuts mock for the tests

A session per CreateSession, the shortcuts of the last BindShortcuts per session, Response signals on the request
objects as the portal sends them, and Mock methods to read what was bound and to press a shortcut.
Parameters: {"refuse": true} makes every BindShortcuts answer "cancelled" (code 1); {"hold": true} makes it wait, as
a portal does while it asks the user, until the test calls Mock.Answer(code).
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
    mockobject.portal_hold = bool(parameters.get('hold', False))
    mockobject.portal_held = []


def _caller(sender):
    return sender[1:].replace('.', '_')


def _request(main, path):
    if path not in mockobject.objects:
        main.AddObject(path, REQUEST_IFACE, {}, [])
    return mockobject.objects[path]


def _answer(main, path, code, results):
    request = _request(main, path)

    def emit():
        request.EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                           [dbus.UInt32(code), dbus.Dictionary(results, signature='sv')])
        return False

    # After the method's reply, as the portal does.
    GLib.idle_add(emit)
    return dbus.ObjectPath(path)


def _bind(session, shortcuts):
    bound = [(str(sid), str(props.get('preferred_trigger', '')), str(props.get('description', '')))
             for sid, props in shortcuts]
    mockobject.portal_bound[str(session)] = bound
    return dbus.Array([dbus.Struct((dbus.String(sid), dbus.Dictionary(
        {'description': dbus.String(description), 'trigger_description': dbus.String(trigger)}, signature='sv')))
        for sid, trigger, description in bound], signature='(sa{sv})')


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
    if mockobject.portal_hold:
        mockobject.portal_held.append((request, str(session), list(shortcuts)))
        _request(self, request)
        return dbus.ObjectPath(request)
    return _answer(self, request, 0, {'shortcuts': _bind(session, shortcuts)})


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='u')
def Answer(self, code):
    '''The user answers the portal's question on the bindings held so far: 0 binds them, another code refuses.
    Returns how many were answered.'''
    held = mockobject.portal_held
    mockobject.portal_held = []
    for request, session, shortcuts in held:
        results = {'shortcuts': _bind(session, shortcuts)} if code == 0 else {}
        _answer(self, request, code, results)
    return dbus.UInt32(len(held))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='u')
def Held(_):
    '''How many bindings wait for the user's answer.'''
    return dbus.UInt32(len(mockobject.portal_held))


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='s')
def BoundShortcuts(_):
    '''The open sessions and their shortcuts, as JSON: {session: [[id, trigger, description], ...]}.'''
    return json.dumps(mockobject.portal_bound, ensure_ascii=False)


@dbus.service.method(MOCK_IFACE, in_signature='os', out_signature='')
def Press(self, session, shortcut_id):
    '''The user presses a bound shortcut.'''
    self.EmitSignal(MAIN_IFACE, 'Activated', 'osta{sv}',
                    [dbus.ObjectPath(session), dbus.String(shortcut_id), dbus.UInt64(0),
                     dbus.Dictionary({}, signature='sv')])
