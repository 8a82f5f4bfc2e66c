// A look at a JPEG file's marker segments before the decoder sees them. The
// decoder trusts every scan to name Huffman tables that a DHT segment has
// defined, and decodes with uninitialised memory when one does not.
#pragma once

#include <istream>

// Reads the stream once from its start, never beyond its end. False only if
// some scan decodes with a Huffman table that no DHT segment before it
// defined; any other damage is left for the decoder to refuse.
bool jpegScansHaveTheirTables(std::istream& in);
