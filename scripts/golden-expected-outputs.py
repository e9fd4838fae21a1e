"""Writes the expected outputs of the golden tests from their inputs in
tests/golden/<kind>/, each beside its input: <input>[.mercator].<extension>.

Between the device kinds (DAT, CSV, ASC): a second, independent reading of the
format rules, so that the C++ readers and writers are compared with something
other than themselves. Number text is rounded half up on the exact decimal
value of each double; that equals the 80-bit rules except next to a tie, so
the script refuses values near one.

With --poiconv, also the outputs to and from GPX, KML and GeoJSON, written by
that build of poiconv: these pin what it writes, rather than derive it anew.

    python3 scripts/golden-expected-outputs.py [--poiconv PROGRAM] [folder]   # default: tests/golden
"""
import argparse, math, os, re, struct, subprocess, sys
from decimal import Decimal, ROUND_HALF_UP
G = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'golden') + '/'
arguments = argparse.ArgumentParser()
arguments.add_argument('--poiconv', help='the built poiconv, for the outputs of the exchange kinds')
arguments.add_argument('folder', nargs='?', default=G)
arguments = arguments.parse_args()
OUT = arguments.folder

def lines_of(data):
    z = data.find(b'\x1a')
    if z >= 0: data = data[:z]
    out = []; i = 0
    while i < len(data):
        j = data.find(b'\r', i)
        if j < 0: out.append(data[i:]); break
        out.append(data[i:j]); i = j + 1
        if i < len(data) and data[i:i+1] == b'\n': i += 1
    return out  # records read while not at end

def cut0(b):
    k = b.find(b'\0'); return b if k < 0 else b[:k]

NUMBER = re.compile(r' *([+-]?)(\d*\.?\d*)(?:[eE]([+-]?\d*))? *')
def parse(t):
    """A coordinate text, or None when it does not parse; no exponent limits."""
    m = NUMBER.fullmatch(cut0(t).decode('latin-1'))
    if not m or not m.group(2): return None
    mantissa = m.group(2) if m.group(2) != '.' else '0'
    exponent = m.group(3) or '0'
    if exponent in ('+', '-'): exponent = '0'
    return float(m.group(1) + mantissa + 'e' + exponent)

def take(L):
    k = L.find(b',')
    if k < 0: return b'', L
    return L[:k], L[k+1:]

NEAR = []  # values the half-up rounding here cannot decide
def fmt(v, prec, dec):
    d = Decimal(v)
    q = Decimal(1).scaleb(-dec)
    scaled = abs(d) * (10 ** dec)
    frac = scaled - int(scaled)
    if abs(frac - Decimal('0.5')) < Decimal('1e-6'): NEAR.append(v)
    r = d.quantize(q, rounding=ROUND_HALF_UP)
    assert len(str(abs(r)).replace('.', '').lstrip('0')) <= prec, v
    if r == 0: r = abs(r)
    return ('%.*f' % (dec, r) if dec else '%d' % r).encode()

def coord(v, merc): return fmt(v, 10, 0) if merc else fmt(v, 9, 5)

def empty():
    return dict(Header=b'', Name=b'', Remark=b'', HouseNumber=b'', Street=b'', City=b'', Text7=b'', PostCode=b'', Text9=b'', X=0.0, Y=0.0, X2=0.0, Y2=0.0)

def read_csv(L):
    r = empty(); r['Header'] = b'Dynamic POI'
    if L[:1] != b'"':
        f, L = take(L); r['Name'] = cut0(f)
    else:
        L = L[1:]; k = L.find(b'"')
        if k < 0: r['Name'] = b''; L = L[1:]
        else: r['Name'] = cut0(L[:k]); L = L[k+2:]
    f, L = take(L); r['Remark'] = cut0(f)
    f, L = take(L); x = parse(f); r['X'] = r['X2'] = x if x is not None else 0.0
    f, L = take(L); y = parse(f); r['Y'] = r['Y2'] = y if y is not None else 0.0
    for n in ('PostCode', 'City', 'Street'):
        f, L = take(L); r[n] = cut0(f)
    r['HouseNumber'] = cut0(L)
    return r

def read_asc_file(data, sep):
    ls = lines_of(data); recs = []; i = 0
    while True:
        r = empty()
        while True:
            L = ls[i] if i < len(ls) else b''; i += 1
            comment = len(L) <= 10 or L[:1] == b';'
            if not comment: break
            if i >= len(ls): recs.append(r); return recs
        r['Header'] = b'Dynamic POI'
        f, L = take(L); x = parse(f); r['X'] = r['X2'] = x if x is not None else 0.0
        f, L = take(L); y = parse(f); r['Y'] = r['Y2'] = y if y is not None else 0.0
        k = L.find(b'"')
        if k >= 0: L = L[k+1:]
        k = L.find(sep)
        if k >= 0: r['Name'] = cut0(L[:k]); r['Remark'] = cut0(L[k+1:][:-1])
        else: r['Name'] = cut0(L[:-1])
        recs.append(r)
        if i >= len(ls): return recs

ORDER = ['Header', 'Name', 'Remark', 'HouseNumber', 'Street', 'City', 'Text7', 'PostCode', 'Text9']
def read_dat_file(data):
    recs = []; p = 0
    while True:
        r = empty()
        for n in ORDER:
            t = b''
            while p < len(data):
                lo = data[p]; p += 2
                if lo == 0: break
                t += bytes([lo])
            r[n] = t
        p += 8
        for n in ('X', 'Y', 'X2', 'Y2'):
            b = data[p:p+8].ljust(8, b'\0'); p += 8
            r[n] = struct.unpack('<d', b)[0]
        p += 16
        recs.append(r)
        if p >= len(data): return recs

def write_dat(r):
    out = b''
    for n in ORDER:
        t = r[n] or b' '
        out += b''.join(bytes([c, 0]) for c in t) + b'\0\0'
    out += bytes([1] + [0]*7) + struct.pack('<4d', r['X'], r['Y'], r['X2'], r['Y2'])
    return out + bytes([0,0,0,0,2,0,0,0,0x20,0,0,0,0,0,0,0])

def write_csv(r, merc):
    return b','.join([r['Name'], r['Remark'], coord(r['X'], merc), coord(r['Y'], merc), r['PostCode'], r['City'], r['Street'], r['HouseNumber']]) + b'\r\n'

def write_asc(r, merc, sep):
    return coord(r['X'], merc) + b'  , ' + coord(r['Y'], merc) + b'  , "' + r['Name'] + sep + r['Remark'] + b'"\r\n'

R = 6371014
def to_merc(r):
    r['X'] = r['X'] * R * math.pi / 180
    r['Y'] = math.log(math.tan(math.pi * r['Y'] / 360 + math.pi / 4)) * R
    for v in (r['X'], r['Y']):
        if abs(abs(v) - math.floor(abs(v)) - 0.5) < 1e-4: NEAR.append(v)

def records(kind, name, sep=b';'):
    data = open(os.path.join(G, kind, name), 'rb').read()
    if kind == 'csv':
        ls = lines_of(data); return [read_csv(l) for l in (ls or [b''])]
    if kind == 'asc': return read_asc_file(data, sep)
    return read_dat_file(data)

def emit(kind, name, data):
    os.makedirs(os.path.join(OUT, kind), exist_ok=True)
    open(os.path.join(OUT, kind, name), 'wb').write(data)

emit('csv', 'pois.csv.dat', b''.join(write_dat(r) for r in records('csv', 'pois.csv')))
rs = records('csv', 'pois.csv')
for r in rs: to_merc(r)
emit('csv', 'pois.csv.mercator.asc', b''.join(write_asc(r, True, b';') for r in rs))
emit('asc', 'pois.asc.csv', b''.join(write_csv(r, False) for r in records('asc', 'pois.asc')))
emit('dat', 'pois.dat.csv', b''.join(write_csv(r, False) for r in records('dat', 'pois.dat')))
# Texts not empty, high bytes 0, blocks as written: a DAT file comes back unchanged.
emit('dat', 'pois.dat.dat', b''.join(write_dat(r) for r in records('dat', 'pois.dat')))
if NEAR: sys.exit('values next to a rounding tie: %r' % NEAR)

DEVICE = {'dat': 'pois.dat', 'csv': 'pois.csv', 'asc': 'pois.asc'}
EXCHANGE = {'gpx': 'pois.gpx', 'kml': 'pois.kml', 'geojson': 'pois.geojson',
            'geojsonseq': 'pois.geojsons'}
def convert(kind, name, output_kind, output_name):
    os.makedirs(os.path.join(OUT, output_kind), exist_ok=True)
    command = [arguments.poiconv, '-q', os.path.join(G, kind, name),
               os.path.join(OUT, output_kind, output_name)]
    done = subprocess.run(command, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0: sys.exit('failed: %s\n%s' % (' '.join(command), done.stderr))

if arguments.poiconv:
    for kind, name in EXCHANGE.items():
        extension = name.split('.')[-1]
        for device, device_name in DEVICE.items():
            convert(kind, name, kind, name + '.' + device)
            convert(device, device_name, device, device_name + '.' + extension)
