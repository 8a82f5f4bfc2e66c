// Image files made in memory for the tests, from a known pattern, so a
// test knows every pixel a decoder should give back. Rows top row first.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A pattern that differs along both axes and in every channel.
Bytes patterned(int width, int height, int channels);
// The pixels in another channel count, the way the decoder converts them.
Bytes converted(const Bytes& pixels, int from, int to);

Bytes rgbJpeg(int width, int height);
Bytes png(int width, int height, const Bytes& pixels, int channels);
Bytes bmp(int width, int height, int channels);
// 16 bits per sample, the high byte of each from patterned().
Bytes png16(int width, int height, int channels);
// How greyJpeg codes its scans, and which of the two tables they select (DC
// and AC, both id 0) its DHT segments define.
struct JpegTables {
    bool progressive = false;
    bool defineDc = true, defineAc = true;
    // The AC coefficients coded in the standard luminance table, as
    // motion-JPEG frames send them, rather than in the file's own.
    bool standardAc = false;
};
// A one-component JPEG of flat 8 x 8 blocks, and the pixels it decodes to.
Bytes greyJpeg(int blocksWide, int blocksHigh, const JpegTables& tables = {});
Bytes greyPixels(int blocksWide, int blocksHigh);
// The same JPEG with bytes of padding before its frame header, which the
// decoder skips.
Bytes withPaddingBeforeTheFrame(Bytes jpeg);
// The same JPEG with other dimensions in its baseline frame header.
Bytes withDimensions(Bytes jpeg, uint16_t width, uint16_t height);

// Valid JPEGs from libjpeg-turbo's encoder, of patterned() pixels.
struct JpegOptions {
    bool progressive = false;
    bool grey = false;
    bool subsampled = true;       // 4:2:0; false is 4:4:4
    bool halfWidthChroma = false; // 4:2:2 instead
    // The last column yellow, the two before it blue: in an odd width at
    // 4:2:2, the last chroma sample alone differs from the one before.
    bool colourEdgeAtTheRight = false;
    int restartInterval = 0; // in MCUs; 0 writes no restart markers
    bool exif = false, icc = false;
    // Sequential, one scan per component.
    bool separateScans = false;
    // Colour: stored as RGB (ids 'R', 'G', 'B', an Adobe segment of
    // transform 0); YCbCr with ids 'R', 'G', 'B' under its JFIF segment, or
    // under an Adobe segment of transform 1 instead; four components of
    // CMYK with no Adobe segment.
    bool rgb = false, rgbIds = false, adobe = false, cmyk = false;
};
Bytes encodedJpeg(int width, int height, const JpegOptions& options);
// Valid PNGs from libpng's encoder: Adam7-interlaced, of patterned() pixels.
Bytes interlacedPng(int width, int height, int channels);
// An 8-bit palette PNG whose palette's alpha (tRNS) makes every other
// entry half transparent, and the RGBA pixels it decodes to.
Bytes palettePng(int width, int height);
Bytes palettePngPixels(int width, int height);
// An 8-bit palette PNG of entries colours, without tRNS: every pixel's
// index is below entries but the last pixel's, which is lastIndex; and the
// RGBA pixels it decodes to while lastIndex is below entries.
Bytes palettePngOfEntries(int width, int height, int entries, int lastIndex, bool interlaced);
Bytes palettePngOfEntriesPixels(int width, int height, int entries, int lastIndex);

// Damaged and hostile files, built from greyJpeg or by hand.
// The same JPEG with a second DHT segment whose DC table holds 656 codes,
// more than the 256 a table can have.
Bytes withOversizedHuffmanTable(Bytes jpeg);
// The JPEG cut off inside its first scan header, after appSegmentBytes
// bytes of an APP1 segment of 0xFF bytes put before its frame (0: none).
Bytes withScanHeaderCutShort(Bytes jpeg, int appSegmentBytes);
// Without its Huffman table (DHT) segments, as motion-JPEG frames are sent:
// the image writer codes with the standard tables, which libjpeg-turbo then
// assumes.
Bytes withoutHuffmanTables(Bytes jpeg);
// Without the DHT segment of one table (class 0 DC or 1 AC, times 16,
// plus its id): the encoder's tables are the standard ones.
Bytes withoutHuffmanTable(Bytes jpeg, unsigned char classAndId);
// Its first scan's first component naming these tables (DC id times 16
// plus AC id).
Bytes withFirstScanTables(Bytes jpeg, unsigned char tables);
// Without its quantisation table (DQT) segment.
Bytes withoutQuantisationTable(Bytes jpeg);
// With a second frame header right after the first.
Bytes withSecondFrameHeader(Bytes jpeg);
// With a DHT segment for a table id beyond the four a decoder has, after
// the frame header.
Bytes withBadHuffmanTableAfterTheFrame(Bytes jpeg);
// A progressive one-component JPEG, mid-grey everywhere: a DC scan, then
// scans - 1 AC scans that code nothing (each a run of end-of-blocks), the
// last of them up to coefficient 63.
Bytes emptyScansJpeg(int width, int height, int scans);
// A progressive one-component JPEG of one 8 x 8 block: a DC scan of 0, a
// first AC scan of coefficients 1 to bandEnd sending one coefficient (value
// 2 at a low bit of 1) after firstZeros zeros (past 63: at 63), then the
// band's refinement, which puts a new coefficient after zerosSkipped of the
// band's zeros (fewer than the band holds: in the band; as many: past its
// end), and a first AC scan of the coefficients after the band, if any,
// sending none. Every quantiser is 50.
Bytes refinedJpeg(int bandEnd, int zerosSkipped, int firstZeros = 0);
// Three components of flat mid-grey blocks (every coefficient 0: one 1-bit
// code in each table, for a DC difference of 0 and for end of block), 37 x
// 21 pixels, sampled horizontally by the factors given.
Bytes flatJpegSampled(int luma, int blue, int red);
// Without the scans that hold only the component with this id.
Bytes withoutScansOf(Bytes jpeg, unsigned char componentId);
Bytes withoutLastScan(Bytes jpeg);
// Every entry of its first quantisation table set to this value.
Bytes withQuantisers(Bytes jpeg, unsigned char value);
// A second copy of its first quantisation table, every entry one larger,
// just before its last scan.
Bytes withQuantisationTableBeforeTheLastScan(Bytes jpeg);
// A fill byte 0xFF before the first stuffed zero of its first scan.
Bytes withFillBeforeAStuffedZero(Bytes jpeg);
// Zero bytes at the end of its last scan's data, before its end-of-image
// marker.
Bytes withZerosBeforeTheEnd(Bytes jpeg, int count);
// A fill byte 0xFF before its end-of-image marker.
Bytes withFillBeforeTheEnd(Bytes jpeg);
// A PNG whose header declares width x height pixels of RGBA but whose
// image data inflates to inflatedBytes bytes of zeros.
Bytes pngInflatingTo(int width, int height, std::uint64_t inflatedBytes);
// The same PNG with the CRC of its first chunk of the type (e.g. "IDAT")
// wrong, which the decoder never checks.
Bytes withAWrongCrc(Bytes png, const char* chunkType);
// A PNG of width x 1 pixels of RGBA whose row ends with a sync flush; its
// empty stored block is alone in a second IDAT, and a third one inflates to
// extraBytes bytes of zeros.
Bytes pngWithImageDataInALaterChunk(int width, std::uint64_t extraBytes);
