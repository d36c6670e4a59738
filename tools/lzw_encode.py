"""An LZWDecode encoder for test fixtures and fuzz seeds (standard library only)."""


def lzw_encode(data):
    """LZWDecode data: 9 to 12 bit codes, MSB first, clear 256, end 257,
    codes widening one code early, a clear code before the table fills."""
    bits = []

    def emit(code, width):
        bits.append((code, width))

    def width_for(next_code):
        if next_code < 512:
            return 9
        if next_code < 1024:
            return 10
        if next_code < 2048:
            return 11
        return 12

    table = {bytes([i]): i for i in range(256)}
    next_code = 258
    emit(256, 9)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        emit(table[w], width_for(next_code))
        table[wc] = next_code
        next_code += 1
        w = bytes([byte])
        if next_code == 4094:
            emit(256, width_for(next_code))
            table = {bytes([i]): i for i in range(256)}
            next_code = 258
    if w:
        emit(table[w], width_for(next_code))
        next_code += 1
    emit(257, width_for(next_code))
    acc = 0
    nbits = 0
    out = bytearray()
    for code, width in bits:
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)
