#!/usr/bin/env python3
"""Writes the fuzz targets' seed folders (fuzz/seeds/<target>/) from texts of
the unit tests' fixtures, in each target's input layout (see the targets)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def text(s):
    data = s.encode('utf-16-le')
    return struct.pack('<H', len(data) // 2) + data


def rest_text(s):
    return s.encode('utf-16-le')


# The condition target's compare byte: none, and a compare word by its
# number (1 equal ... 9 ends_with), with a mask text when one is given.
NO_COMPARE = b'\x00'


def compare(word, mask=None):
    return bytes([word | (0x10 if mask is not None else 0)]) + (text(mask) if mask is not None else b'')


# The command target's value type, data and section: none of them.
VALUE_NONE = b'\x00' + text('') + text('')

TRIGGER = ('triggerKeyName=HKEY_CURRENT_USER\\Software\\T\\Ready\n'
           'triggerKeyState=exists\n')

seeds = {
    'launch_options': [
        text('-section=wlan') + b'',
        text('-section=wlan -debug=TRUE') + b'-execmode=OPEN\n-showicon=false\n',
        text('-debug=TRUE -section= a "b"\t'),
        text('"-section=quoted"'),
        text('-execmode=closeall -inifile="my watch.ini"'),
        text('-SHOWTASK=true -showicon=false -DEBUG=true -section=x'),
        text('-paramfile=p.txt -section=s') + b'# comment\r\n-debug=TRUE\r\n-inifile=a.ini\r\n',
        text('-execmode=bogus -section=s'),
        text('-section=w') + b'\xef\xbb\xbf-execmode=RESETOPEN\n',
        text('-section=w') + b'\xff\xfe' + '-debug=maybe\n'.encode('utf-16-le'),
    ],
    'ini_section': [
        b'\x01' + text('wlan') + ('[wlan]\n' + TRIGGER + 'exec=1\n').encode(),
        b'\x00' + text('wlan') + ('exec=before\n[other]\nexec=other\n[wlan]\n' + TRIGGER +
                                  'exec=1\n[other]\nexec=other\n[wlan]\nexec=2\n').encode(),
        b'\x01' + text('wlan') + ('[wlan]\n\n \t\u3000\n  #exec=x\n#[other]\n' + TRIGGER +
                                  'exec=1\n').encode(),
        b'\x01' + text('wlan') + ('[wlan]\n' + TRIGGER + '=abc\nabc\nexec\nexec=\n'
                                  'timeout=infinite\npolling=0\nprecondKeyName=x\n').encode(),
        b'\x01' + text('無線') + ('[無線]\r\ntriggerKeyName=HKEY_CURRENT_USER\\Software\\無線\\状態\r\n'
                                'triggerKeyState=exists\r\nexec=メモ帳.exe 〜\r\n監視=1\r\n'
                                ).encode('utf-16-le'),
        b'\x01' + text('s') + ('[s]\ncheckType=both\ntriggerKeyName=HKEY_LOCAL_MACHINE\\A\\B\n'
                               'triggerKeyState=not_exists\ntriggerKeyType=MULTI_STRING\n'
                               'triggerKeyValue=,a,b\ntriggerNegate=TRUE\ntimeout=-1\n'
                               'polling=1\nonTimeout=sync x|y\nonUnmatch=sleep 5\n').encode(),
        b'\x00' + text('s') + b'\xef\xbb\xbf[s]\nprecondKeyState=bogus\nprecondKeyType=WORD\n',
        b'\x01' + text('s') + ('# x\r\n[s]\r\ntimeout = 5s\r\npolling\t=2 MIN\r\ncheckType=changed\r\n'
                               'triggerKeyName=HKCU\\A\\B\r\ntriggerKeyState=exists\r\n'
                               'triggerKeyType=DWORD\r\ntriggerKeyValue=12abc\r\nnote=x\r\n'
                               'timeout=1.5s\r\n').encode(),
        b'\x01' + text('s') + ('[s]\ntriggerKeyName=HKCU\\A\\B\ntriggerKeyState=exists\n'
                               'triggerKeyType=DWORD\ntriggerKeyCompare=Less\ntriggerKeyMask=0xFF\n'
                               'triggerKeyValue=20\nprecondKeyName=HKCU\\A\\C\n'
                               'precondKeyState=exists\nprecondKeyType=MULTI_STRING\n'
                               'precondKeyCompare=contains\nprecondKeyValue=;:Corp\n').encode(),
        b'\x01' + text('s') + ('[s]\ntriggerKeyName=HKCU\\A\\B\ntriggerKeyState=exists\n'
                               'triggerKeyType=STRING\ntriggerKeyCompare=greater\ntriggerKeyMask=1\n'
                               'precondKeyCompare=starts_with\ntriggerKeyValue=a\n'
                               'triggerKeyCompare=below\n').encode(),
        b'\x00' + text('s') + ('[s]\ntriggerKeyName=HKCU\\A\\B\ntriggerKeyState=not_exists\n'
                               'triggerKeyValue=99\nprecondKeyType=BINARY\nprecondKeyValue=01,02\n'
                               'triggerKeyName=HKCU\\A\\C\n').encode(),
    ],
    'condition': [
        # flags, key type index, text, compare (and mask), registry type, data
        bytes([0x00, 3]) + text('1') + NO_COMPARE + struct.pack('<I', 4) + struct.pack('<I', 1),
        bytes([0x01, 3]) + text('0xFFFFFFFF') + NO_COMPARE + struct.pack('<I', 4) + b'\xff\xff\xff\xff',
        bytes([0x00, 3]) + text('-1') + NO_COMPARE + struct.pack('<I', 4) + b'\x01\x02',
        bytes([0x00, 1]) + text('connected') + NO_COMPARE + struct.pack('<I', 1) +
        'connected\0'.encode('utf-16-le'),
        bytes([0x00, 1]) + text('a') + NO_COMPARE + struct.pack('<I', 2) + 'a'.encode('utf-16-le'),
        bytes([0x00, 2]) + text('0x01 02 A') + NO_COMPARE + struct.pack('<I', 3) + b'\x01\x02\x0a',
        bytes([0x00, 2]) + text('01\u300002 zz') + NO_COMPARE + struct.pack('<I', 3) + b'\x01\x02',
        bytes([0x00, 4]) + text(',a,b') + NO_COMPARE + struct.pack('<I', 7) +
        'a\0b\0\0'.encode('utf-16-le'),
        bytes([0x00, 4]) + text(':x::y') + NO_COMPARE + struct.pack('<I', 7) + 'x\0\0y\0'.encode('utf-16-le'),
        bytes([0x08, 0]) + text('') + NO_COMPARE + struct.pack('<I', 4) + b'\x00' * 2049,
        bytes([0x80, 0]) + text('') + NO_COMPARE + struct.pack('<I', 0),
        bytes([0x00, 5]) + text('%TEMP%\\x') + NO_COMPARE + struct.pack('<I', 2) +
        '%TEMP%\\x\0'.encode('utf-16-le'),
        bytes([0x00, 6]) + text('-1') + NO_COMPARE + struct.pack('<I', 11) + b'\xff' * 8,
        bytes([0x01, 6]) + text(' 0x100000000 ') + NO_COMPARE + struct.pack('<I', 11) + struct.pack('<Q', 1 << 32),
        bytes([0x00, 6]) + text('18446744073709551616') + NO_COMPARE + struct.pack('<I', 11) + b'\x01' * 4,
        bytes([0x00, 3]) + text(' \t0x1F\u3000') + NO_COMPARE + struct.pack('<I', 4) + struct.pack('<I', 31),
        bytes([0x00, 3]) + text('+4294967295 ') + NO_COMPARE + struct.pack('<I', 4) + b'\xff\xff\xff\xff',
        bytes([0x00, 2]) + text('0x012') + NO_COMPARE + struct.pack('<I', 3) + b'\x01\x02',
        bytes([0x00, 2]) + text('1 2 3') + NO_COMPARE + struct.pack('<I', 3) + b'\x01\x02\x03',
        bytes([0x00, 4]) + text(';:') + NO_COMPARE + struct.pack('<I', 7) + '\0\0'.encode('utf-16-le'),
        bytes([0x00, 3]) + text('20') + compare(5) + struct.pack('<I', 4) + struct.pack('<I', 15),
        bytes([0x01, 6]) + text('18446744073709551615') + compare(3) + struct.pack('<I', 11) +
        b'\xff' * 8,
        bytes([0x00, 3]) + text('0x4') + compare(1, '0x4') + struct.pack('<I', 4) +
        struct.pack('<I', 0xFFFFFFFB),
        bytes([0x00, 6]) + text('0') + compare(2, '0x8000000000000000') + struct.pack('<I', 11) +
        struct.pack('<Q', 1 << 63),
        bytes([0x00, 1]) + text('Corp') + compare(7) + struct.pack('<I', 1) +
        'MyCorpNet\0'.encode('utf-16-le'),
        bytes([0x00, 5]) + text('') + compare(9) + struct.pack('<I', 2) + '\0'.encode('utf-16-le'),
        bytes([0x00, 1]) + text('Cor') + compare(8) + struct.pack('<I', 1) + 'corp'.encode('utf-16-le'),
        bytes([0x00, 4]) + text(';:b') + compare(7) + struct.pack('<I', 7) +
        'a\0b\0\0'.encode('utf-16-le'),
        bytes([0x00, 2]) + text('01') + compare(2) + struct.pack('<I', 3) + b'\x02',
    ],
    'command': [
        # flags, commands, clipboard, folder, value type, value data, section,
        # shortcut target
        b'\x00' + text('app.exe|-x') + text('') + text('') + VALUE_NONE + rest_text(''),
        b'\x00' + text('sync app.exe|%%CLIPBOARD%%') + text('clip') + text(''),
        b'\x00' + text('%%CLIPBOARD%%') + text('sleep 10') + text(''),
        b'\x00' + text('nothing\nsleep -5\nSLEEP 99999999999\nSync nothing') + text('') + text(''),
        b'\x00' + text('\\Windows\\Start Menu\\x.lnk') + text('') + text('') + VALUE_NONE +
        rest_text('"\\Program Files\\X\\x.exe"   \\Windows'),
        b'\x00' + text('sync a.lnk') + text('') + text('') + VALUE_NONE +
        rest_text('\\Windows\\unquoted app.exe'),
        b'\x00' + text('\\My Documents') + text('') + text('\\My Documents'),
        b'\x04' + text('sync x.LNK\nsync y.lnk') + text('') + text('') + VALUE_NONE + rest_text('"q'),
        b'\x02' + text('fail.exe\r\n|p') + text('') + text(''),
        # The placeholders: a string with a bar, quotes and a line feed; a
        # DWORD; an odd-sized BINARY; a multi-string; one that overlaps.
        b'\x00' + text('sync app.exe|%%VALUE%% %%SECTION%% %%LIST%%') + text('') + text('') +
        bytes([1]) + text('a|"b"\nc\0d') + text('wlan 電源'),
        b'\x00' + text('%%VALUE%%') + text('') + text('') + bytes([4]) +
        text('\uffff\uffff') + text(''),
        b'\x80' + text('app.exe|%%VALUE%%%%CLIPBOARD%%') + text('<%%VALUE%%>') + text('') +
        bytes([3]) + text('\u01ff\u2233') + text('s'),
        b'\x00' + text('app.exe|%%VALUE%%LIST%%\n%%SECTION%%|x') + text('') + text('') +
        bytes([7]) + text('a\0b\0\0') + text('%%LIST%%'),
        b'\x40' + text('app.exe|[%%VALUE%%]') + text('') + text('') + bytes([11]) +
        text('\u0001\u0000\u0000\u0000') + text(''),
    ],
    'text_ops': [
        b'\x02' + text(' ') + text('') + rest_text('a "b c" d'),
        b'\x08' + text('%%CLIPBOARD%%') + text('x') + rest_text('a%%CLIPBOARD%%b%%CLIPBOARD%%'),
        b'\x01' + text('\t') + text('') + rest_text('  -2147483649'),
        b'\x08' + text('') + text('') + rest_text('\u3000 0x1fZ'),
        b'\x00' + text('\\') + text('') + rest_text('C:\\a\\b.exe'),
        b'\x00' + text('') + text('') + rest_text('51#"\\Program Files\\X\\x.exe" \\Windows?x.dll,-12'),
        b'\x00' + text(' #') + text('') + rest_text('# comment'),
        '\ufeffutf8 テキスト\r\n'.encode('utf-8'),
        b'\xff\xfe' + 'a\r\nb'.encode('utf-16-le'),
        b'\xfe\xff' + 'a\r\nb'.encode('utf-16-be'),
        b'\x82\xa0\x82\xa2 ansi',
        b'\x00' + text('') + text('') + rest_text(' +500 MS\u3000'),
        b'\x00' + text('') + text('') + rest_text('2147483s'),
        b'\x00' + text('') + text('') + rest_text('596h'),
        b'\x00' + text('') + text('') + rest_text('1.5sec'),
        b'\x00' + text('') + text('') + rest_text('99999999999999999999999 H'),
    ],
}

for target, items in seeds.items():
    folder = os.path.join(HERE, 'seeds', target)
    os.makedirs(folder, exist_ok=True)
    for i, data in enumerate(items):
        with open(os.path.join(folder, '%02d' % i), 'wb') as f:
            f.write(data)
