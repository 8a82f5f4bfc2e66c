// Walks the marker segments the way a decoder meets them, keeping the set of
// Huffman tables defined so far, and checks each scan against it with the
// rule the reference decoder applies: a scan may only use defined tables.
#include "gpu/jpeg_scans.hpp"

#include <vector>

namespace {

const int startOfImage = 0xD8;
const int endOfImage = 0xD9;
const int progressiveFrame = 0xC2;
const int huffmanTables = 0xC4;
const int startOfScan = 0xDA;

bool isRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// The next marker: 0xFF, any fill bytes 0xFF, then its code; -1 at the end of
// the stream. Bytes before it are skipped, as the decoder skips padding
// between segments ahead of the frame header (and refuses it elsewhere), so
// the walk never loses step with the segments the decoder reads.
int nextMarker(std::istream& in)
{
    int code = in.get();
    while (code != std::istream::traits_type::eof() && code != 0xFF)
        code = in.get();
    while (code == 0xFF)
        code = in.get();
    return code == std::istream::traits_type::eof() ? -1 : code;
}

// Skips a scan's entropy-coded data, where 0xFF 0x00 is a data byte and the
// restart markers belong to the scan, and returns the marker after it.
int markerAfterScan(std::istream& in)
{
    int code;
    do
        code = nextMarker(in);
    while (code == 0x00 || isRestart(code));
    return code;
}

// The segment after its two length bytes; false if the stream ends first.
bool readSegment(std::istream& in, std::vector<unsigned char>& segment)
{
    const int high = in.get();
    const int low = in.get();
    if (low == std::istream::traits_type::eof() || (high << 8 | low) < 2)
        return false;
    segment.resize(static_cast<size_t>(high << 8 | low) - 2);
    in.read(reinterpret_cast<char*>(segment.data()), static_cast<std::streamsize>(segment.size()));
    return in.gcount() == static_cast<std::streamsize>(segment.size());
}

// Tables as bit masks over the four table ids, DC and AC apart.
struct Tables {
    unsigned dc = 0;
    unsigned ac = 0;
};

void addDefinedTables(const std::vector<unsigned char>& segment, Tables& defined)
{
    // Each table: class and id, 16 code counts, then one symbol per code.
    for (size_t at = 0; at + 17 <= segment.size();) {
        const int tableClass = segment[at] >> 4;
        const int id = segment[at] & 15;
        if (id < 4)
            (tableClass == 0 ? defined.dc : defined.ac) |= 1u << id;
        size_t symbols = 0;
        for (int i = 1; i <= 16; ++i)
            symbols += segment[at + i];
        at += 17 + symbols;
    }
}

// A progressive DC scan uses only DC tables, and none when it refines what
// an earlier scan decoded; its AC selectors name tables that may not exist
// yet, as ordinary progressive files do. A progressive AC scan uses only its
// AC table. A sequential scan uses both.
bool scanHasItsTables(const std::vector<unsigned char>& segment, bool progressive,
                      const Tables& defined)
{
    const size_t components = segment.empty() ? 0 : segment[0];
    if (segment.size() != 1 + 2 * components + 3)
        return true; // a malformed header the decoder refuses on its own
    const int spectralStart = segment[1 + 2 * components];
    const int approximationHigh = segment[3 + 2 * components] >> 4;
    const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
    const bool usesAc = !progressive || spectralStart != 0;
    for (size_t i = 0; i < components; ++i) {
        const int selectors = segment[2 + 2 * i];
        if (usesDc && !((defined.dc >> (selectors >> 4)) & 1u))
            return false;
        if (usesAc && !((defined.ac >> (selectors & 15)) & 1u))
            return false;
    }
    return true;
}

} // namespace

bool jpegScansHaveTheirTables(std::istream& in)
{
    if (in.get() != 0xFF || in.get() != startOfImage)
        return true;
    Tables defined;
    bool progressive = false;
    std::vector<unsigned char> segment;
    int marker = nextMarker(in);
    while (marker >= 0 && marker != endOfImage) {
        if (marker == 0x01 || isRestart(marker)) {
            // Markers without a segment.
            marker = nextMarker(in);
            continue;
        }
        if (!readSegment(in, segment))
            return true;
        if (marker == progressiveFrame)
            progressive = true;
        if (marker == huffmanTables)
            addDefinedTables(segment, defined);
        if (marker != startOfScan) {
            marker = nextMarker(in);
            continue;
        }
        if (!scanHasItsTables(segment, progressive, defined))
            return false;
        marker = markerAfterScan(in);
    }
    return true;
}
