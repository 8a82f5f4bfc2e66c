/* A progressive JPEG's AC scans entropy-decoded far enough to see where
   each refinement scan puts its new coefficients: which coefficients of a
   block are non-zero is all that a refinement's codes depend on, so that
   is all that is kept (one bit each). DC scans are skipped. */
#include "vetting/jpeg_checks.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct Bits {
    const unsigned char* bytes;
    size_t at, end;
    uint32_t buffer; /* the next count bits, from the top */
    int count;
};

/* At a marker, or past the data, both decoders read zero bits (a file that
   makes them do so is refused by libjpeg-turbo's warning). */
static void fill(struct Bits* bits)
{
    while (bits->count <= 24) {
        const unsigned char* b = bits->bytes + bits->at;
        uint32_t byte = 0;
        if (bits->at < bits->end && b[0] != 0xFF) {
            byte = b[0];
            bits->at += 1;
        } else if (bits->at + 1 < bits->end && b[0] == 0xFF && b[1] == 0) {
            byte = 0xFF;
            bits->at += 2;
        }
        bits->buffer |= byte << (24 - bits->count);
        bits->count += 8;
    }
}

/* At most 16 bits. */
static unsigned readBits(struct Bits* bits, int count)
{
    unsigned value;
    if (count == 0)
        return 0;
    fill(bits);
    value = bits->buffer >> (32 - count);
    bits->buffer <<= count;
    bits->count -= count;
    return value;
}

/* Correction bits: their values change no coefficient's being non-zero. */
static void skipBits(struct Bits* bits, int count)
{
    for (; count > 16; count -= 16)
        readBits(bits, 16);
    readBits(bits, count);
}

/* The bits left are dropped (the data before a restart marker ends with
   them; no byte past it was read), then the marker read. */
static void restart(struct Bits* bits)
{
    bits->buffer = 0;
    bits->count = 0;
    while (bits->at + 1 < bits->end && bits->bytes[bits->at] == 0xFF &&
           bits->bytes[bits->at + 1] == 0xFF)
        ++bits->at;
    if (bits->at + 1 < bits->end && bits->bytes[bits->at + 1] >= 0xD0 &&
        bits->bytes[bits->at + 1] <= 0xD7)
        bits->at += 2;
}

/* Codes of up to 8 bits are looked up from the next 8 bits (their length
   times 256 plus their symbol; 0 for a longer code), longer ones found
   length by length. */
struct Table {
    int defined;
    int counts[17], firstCode[17], firstSymbol[17];
    unsigned char symbols[256];
    unsigned short shortCodes[256];
};

static void defineTable(struct Table* table, const unsigned char* counts,
                        const unsigned char* symbols, int total)
{
    int length, code = 0, symbol = 0;
    memset(table->shortCodes, 0, sizeof table->shortCodes);
    for (length = 1; length <= 16; ++length) {
        table->counts[length] = counts[length - 1];
        table->firstCode[length] = code;
        table->firstSymbol[length] = symbol;
        for (; length <= 8 && code < 1 << length && symbol < total &&
               code < table->firstCode[length] + table->counts[length];
             ++code, ++symbol) {
            const int shift = 8 - length;
            int fill;
            for (fill = 0; fill < 1 << shift; ++fill)
                table->shortCodes[code << shift | fill] =
                    (unsigned short)(length << 8 | symbols[symbol]);
        }
        code = table->firstCode[length] + table->counts[length];
        symbol = table->firstSymbol[length] + table->counts[length];
        code <<= 1;
    }
    for (symbol = 0; symbol < total; ++symbol)
        table->symbols[symbol] = symbols[symbol];
    table->defined = 1;
}

/* The symbol, or -1 for a code the table does not hold. */
static int decode(struct Bits* bits, const struct Table* table)
{
    int length;
    unsigned short shortCode;
    fill(bits);
    shortCode = table->shortCodes[bits->buffer >> 24];
    if (shortCode) {
        readBits(bits, shortCode >> 8);
        return shortCode & 0xFF;
    }
    for (length = 9; length <= 16; ++length) {
        const int code = (int)(bits->buffer >> (32 - length));
        if (code >= table->firstCode[length] &&
            code - table->firstCode[length] < table->counts[length]) {
            readBits(bits, length);
            return table->symbols[table->firstSymbol[length] + code - table->firstCode[length]];
        }
    }
    return -1;
}

struct Component {
    int id, wide, high; /* in blocks */
    uint64_t* nonZero;  /* per block, bit k for zig-zag position k */
};

struct Scan {
    struct Bits bits;
    const struct Table* table;
    int start, end, high, low;
    unsigned eobRun;
};

static void put(uint64_t* block, int k, int nonZero)
{
    const uint64_t bit = (uint64_t)1 << (k > 63 ? 63 : k);
    *block = nonZero ? *block | bit : *block & ~bit;
}

/* A first scan of the band: a coefficient lands k + r along, past the
   band's end too (at 63 beyond it), as it does in both decoders. */
static int firstBlock(struct Scan* scan, uint64_t* block)
{
    int k;
    if (scan->eobRun > 0) {
        --scan->eobRun;
        return 1;
    }
    for (k = scan->start; k <= scan->end; ++k) {
        const int symbol = decode(&scan->bits, scan->table);
        const int r = symbol >> 4, s = symbol & 15;
        if (symbol < 0)
            return 0;
        if (s) {
            /* The coefficient as a 16-bit value shifted by the low bit,
               which wraps to 0 in both decoders for the largest. */
            const unsigned magnitude = readBits(&scan->bits, s);
            const unsigned value =
                magnitude < 1u << (s - 1) ? magnitude - (1u << s) + 1 : magnitude;
            k += r;
            put(block, k, (value << scan->low & 0xFFFF) != 0);
        } else if (r == 15) {
            k += 15;
        } else {
            scan->eobRun = (1u << r) - 1 + readBits(&scan->bits, r);
            break;
        }
    }
    return 1;
}

/* The bits of a block for zig-zag positions from to to (at most 63). */
static uint64_t positions(int from, int to)
{
    return (~(uint64_t)0 << from) & (~(uint64_t)0 >> (63 - to));
}

static int ones(uint64_t bits)
{
    int count = 0;
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}

/* A refinement of the band: a correction bit for each coefficient already
   non-zero, and a new coefficient of size 1 after r of its zeros. 0 if the
   zeros run out before the band's end: libjpeg-turbo then puts the new
   coefficient just past the band (at 63 for a band ending there), stb_image
   drops it. */
static int refinedBlock(struct Scan* scan, uint64_t* block)
{
    int k = scan->start;
    for (; scan->eobRun == 0 && k <= scan->end; ++k) {
        const int symbol = decode(&scan->bits, scan->table);
        const int s = symbol & 15;
        int r = symbol >> 4;
        uint64_t zeros = ~*block & positions(k, scan->end);
        if (symbol < 0 || s > 1)
            return 0;
        if (s)
            readBits(&scan->bits, 1); /* its sign */
        else if (r != 15) {
            scan->eobRun = (1u << r) + readBits(&scan->bits, r);
            break;
        }
        /* To the zero after r zeros, past a correction bit for each
           non-zero coefficient on the way. */
        for (; r > 0 && zeros; --r)
            zeros &= zeros - 1;
        if (!zeros) {
            if (s)
                return 0;
            skipBits(&scan->bits, ones(*block & positions(k, scan->end)));
            k = scan->end;
            continue;
        }
        {
            int zero = 0;
            while (!(zeros >> zero & 1))
                ++zero;
            if (zero > k)
                skipBits(&scan->bits, ones(*block & positions(k, zero - 1)));
            k = zero;
        }
        if (s)
            put(block, k, 1);
    }
    if (scan->eobRun > 0) {
        if (k <= scan->end)
            skipBits(&scan->bits, ones(*block & positions(k, scan->end)));
        --scan->eobRun;
    }
    return 1;
}

/* A scan of one component's blocks, row by row, in restart intervals of
   interval blocks (0: none). */
static int decodeScan(struct Scan* scan, const struct Component* component, unsigned interval)
{
    const size_t blocks = (size_t)component->wide * (size_t)component->high;
    size_t i;
    unsigned toRestart = interval;
    for (i = 0; i < blocks; ++i) {
        if (interval && toRestart == 0) {
            restart(&scan->bits);
            scan->eobRun = 0;
            toRestart = interval;
        }
        if (!(scan->high ? refinedBlock : firstBlock)(scan, &component->nonZero[i]))
            return 0;
        --toRestart;
    }
    return 1;
}

/* Where a scan's entropy-coded data ends: at the first marker other than
   a restart marker, after any fill bytes. */
static size_t scanDataEnd(const unsigned char* bytes, size_t size, size_t at)
{
    for (; at + 1 < size; ++at) {
        const unsigned char next = bytes[at + 1];
        if (bytes[at] == 0xFF && next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7))
            return at;
    }
    return size;
}

struct Frame {
    struct Component components[4];
    int count;
    struct Table tables[4];
    unsigned interval;
};

static int readTables(struct Frame* frame, const unsigned char* data, size_t length)
{
    while (length >= 17) {
        const int ac = data[0] >> 4 == 1, id = data[0] & 15;
        int i, total = 0;
        for (i = 1; i <= 16; ++i)
            total += data[i];
        if (id > 3 || total > 256 || (size_t)total > length - 17)
            return 0;
        if (ac)
            defineTable(&frame->tables[id], data + 1, data + 17, total);
        data += 17 + total;
        length -= 17 + (size_t)total;
    }
    return 1;
}

static int readFrame(struct Frame* frame, const unsigned char* data, size_t length)
{
    int i, high, wide, maxH = 1, maxV = 1;
    if (frame->count || length < 6 || data[5] < 1 || data[5] > 4 || length < 6 + 3u * data[5])
        return 0;
    high = data[1] << 8 | data[2];
    wide = data[3] << 8 | data[4];
    frame->count = data[5];
    for (i = 0; i < frame->count; ++i) {
        maxH = data[7 + 3 * i] >> 4 > maxH ? data[7 + 3 * i] >> 4 : maxH;
        maxV = (data[7 + 3 * i] & 15) > maxV ? data[7 + 3 * i] & 15 : maxV;
    }
    for (i = 0; i < frame->count; ++i) {
        struct Component* c = &frame->components[i];
        const int h = data[7 + 3 * i] >> 4, v = data[7 + 3 * i] & 15;
        c->id = data[6 + 3 * i];
        c->wide = ((wide * h + maxH - 1) / maxH + 7) / 8;
        c->high = ((high * v + maxV - 1) / maxV + 7) / 8;
        c->nonZero = calloc((size_t)c->wide * (size_t)c->high + 1, sizeof *c->nonZero);
        if (!c->nonZero)
            return 0;
    }
    return 1;
}

/* An AC scan of one component; DC scans are left alone. */
static int readScan(struct Frame* frame, const unsigned char* bytes, size_t at, size_t end)
{
    const unsigned char* header = bytes + at;
    const size_t length = (size_t)header[0] << 8 | header[1];
    struct Scan scan;
    int i;
    if (length < 6 || length != 6 + 2u * header[2] || header[2] < 1)
        return 0;
    scan.start = header[3 + 2 * header[2]];
    if (scan.start == 0)
        return 1;
    scan.end = header[4 + 2 * header[2]];
    scan.high = header[5 + 2 * header[2]] >> 4;
    scan.low = header[5 + 2 * header[2]] & 15;
    for (i = 0; i < frame->count && frame->components[i].id != header[3]; ++i)
        ;
    if (header[2] != 1 || i == frame->count || scan.end > 63 || scan.low > 13 ||
        (header[4] & 15) > 3 || !frame->tables[header[4] & 15].defined)
        return 0;
    scan.table = &frame->tables[header[4] & 15];
    scan.bits.bytes = bytes;
    scan.bits.at = at + length;
    scan.bits.end = end;
    scan.bits.buffer = 0;
    scan.bits.count = 0;
    scan.eobRun = 0;
    return decodeScan(&scan, &frame->components[i], frame->interval);
}

static int readSegments(struct Frame* frame, const unsigned char* bytes, size_t size)
{
    size_t at = 2;
    while (at < size && bytes[at] == 0xFF) {
        unsigned char code;
        size_t length;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            return 0;
        code = bytes[at++];
        if (code == 0xD9)
            return 1;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8))
            continue;
        if (at + 2 > size)
            return 0;
        length = (size_t)bytes[at] << 8 | bytes[at + 1];
        if (length < 2 || length > size - at)
            return 0;
        if ((code == 0xC4 && !readTables(frame, bytes + at + 2, length - 2)) ||
            (code == 0xC2 && !readFrame(frame, bytes + at + 2, length - 2)) ||
            (code == 0xDD && length < 4))
            return 0;
        if (code == 0xDD)
            frame->interval = (unsigned)bytes[at + 2] << 8 | bytes[at + 3];
        if (code == 0xDA) {
            const size_t end = scanDataEnd(bytes, size, at + length);
            if (!frame->count || !readScan(frame, bytes, at, end))
                return 0;
            at = end;
        } else {
            at += length;
        }
    }
    return 0;
}

int jpegRefinementsInBand(const unsigned char* bytes, size_t size)
{
    struct Frame frame = {0};
    const int inBand = readSegments(&frame, bytes, size);
    int i;
    for (i = 0; i < frame.count; ++i)
        free(frame.components[i].nonZero);
    return inBand;
}
