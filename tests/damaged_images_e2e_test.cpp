// The real program with a damaged, hostile or oversized file in place of one image,
// each on a private desktop (Xvfb or headless sway): the version line and
// then exactly that image's failure line while it runs, the other image
// still drawn, and a normal exit on Esc. glibc's MALLOC_PERTURB_ fills every allocation with one
// pattern, so a decoder that reads tables it never filled reads the same
// garbage on every run.
#include "harness/process.hpp"
#include "support/desktop.hpp"
#include "support/first_frame.hpp"
#include "support/image_catalogue.hpp"
#include "support/quad_picture.hpp"
#include "support/scratch_directory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

namespace {

struct DamagedFile {
    const char* name;
    int slot;
    const char* image; // in the catalogue
    // The bytes as a file, as a file followed by a hole up to a gigabyte,
    // or in the buffer of a FIFO that keeps a writer while the program runs.
    enum Kind { file, sparse, fifo } kind = file;
};

// The hostile files: each crashed, stalled or bloated the program, or had
// it draw memory the decoder never wrote, before the vetting; with the
// allocator's pattern the decoder "decodes" the scans without their AC
// table without a word; libjpeg-turbo and stb_image would draw the
// refinement past its band as two different pictures; decoded, the JPEG
// wider than any texture limit would be refused by GL without a word.
const DamagedFile damagedFiles[] = {
    {"HuffmanTableOf656CodesAsImage1", 1, "JpegWithAHuffmanTableOf656Codes"},
    {"HuffmanTableOf656CodesAsImage2", 2, "JpegWithAHuffmanTableOf656Codes"},
    {"ScanHeaderCutShortAfterA24KbSegmentAsImage1", 1, "JpegScanHeaderCutShortAfterA24KbSegment"},
    {"ScanHeaderCutShortAfterA24KbSegmentAsImage2", 2, "JpegScanHeaderCutShortAfterA24KbSegment"},
    {"NoQuantisationTableAsImage1", 1, "JpegWithoutQuantisationTable"},
    {"NoQuantisationTableAsImage2", 2, "JpegWithoutQuantisationTable"},
    {"SixThousandEmptyScansAsImage1", 1, "JpegOf6000EmptyScansOver4096Square"},
    {"SixThousandEmptyScansAsImage2", 2, "JpegOf6000EmptyScansOver4096Square"},
    {"PngInflatingTo1GiBFor1PixelAsImage1", 1, "PngOf1PixelInflatingTo1GiB"},
    {"PngInflatingTo1GiBFor1PixelAsImage2", 2, "PngOf1PixelInflatingTo1GiB"},
    {"SparseGigabyteFileAsImage1", 1, "RgbJpeg", DamagedFile::sparse},
    {"SparseGigabyteFileAsImage2", 2, "RgbJpeg", DamagedFile::sparse},
    {"FifoWithAWriterAsImage1", 1, "RgbJpeg", DamagedFile::fifo},
    {"FifoWithAWriterAsImage2", 2, "RgbJpeg", DamagedFile::fifo},
    {"SequentialScanWithoutAcTableAsImage1", 1, "JpegScanWithoutItsAcTable"},
    {"SequentialScanWithoutAcTableAsImage2", 2, "JpegScanWithoutItsAcTable"},
    {"ProgressiveScanWithoutAcTableAsImage1", 1, "ProgressiveJpegAcScanWithoutItsTable"},
    {"ProgressiveScanWithoutAcTableAsImage2", 2, "ProgressiveJpegAcScanWithoutItsTable"},
    {"RefinementPastItsBandAsImage1", 1, "JpegRefinementPastItsBand"},
    {"RefinementPastItsBandAsImage2", 2, "JpegRefinementPastItsBand"},
    {"JpegWiderThanAnyTextureLimitAsImage1", 1, "JpegWiderThanAnyTextureLimit"},
    {"JpegWiderThanAnyTextureLimitAsImage2", 2, "JpegWiderThanAnyTextureLimit"},
};

const char* const imagePaths[] = {"resources/image_icon1.jpg",
                                  "resources/image_icon2_w_transparency.png"};

// Names the row in failure messages instead of dumping its bytes.
void PrintTo(const DamagedFile& row, std::ostream* out)
{
    *out << row.name;
}

class DamagedImageEndToEnd : public ::testing::TestWithParam<DamagedFile> {};

} // namespace

TEST_P(DamagedImageEndToEnd, PrintsItsLineDrawsTheOtherImageAndExitsOnEscape)
{
    const DamagedFile& row = GetParam();
    ScratchDirectory dir(
        {"Vantorel_shader.vs", "Vantorel_shader.fs", imagePaths[0], imagePaths[1]});
    ASSERT_FALSE(dir.path.empty());
    const Bytes bytes = testImage(row.image);
    const std::string path = dir.path + "/" + imagePaths[row.slot - 1];
    std::filesystem::remove(path);
    int writer = -1;
    if (row.kind == DamagedFile::fifo) {
        // Opened for reading and writing, the FIFO never blocks; the bytes
        // fit its buffer.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    } else {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    if (row.kind == DamagedFile::sparse)
        std::filesystem::resize_file(path, 1u << 30);
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                close(fd);
        }
    } closeWriter{writer};

    const auto desktop = makeDesktop();
    ASSERT_EQ(desktop->problem(), "");
    EnvChanges env = desktop->env();
    env["MALLOC_PERTURB_"] = "165";
    Process program(programCommand(), env, dir.path);
    ASSERT_TRUE(desktop->waitForWindowOf(program, 30)) << program.output();

    // The first image shows only in rendering type 3, the second laid over
    // it in type 1, where a failed first image samples as black and a failed
    // second one as an opaque black over everything.
    if (row.slot == 2) {
        ASSERT_TRUE(desktop->tap(Key::r));
        ASSERT_TRUE(desktop->tap(Key::r));
    }
    const Picture other = row.slot == 1 ? Picture::overlayAlone : Picture::tintedImage;
    QuadStats s;
    bool otherDrawn = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!otherDrawn && program.running() && std::chrono::steady_clock::now() < deadline) {
        s = measureQuad(desktop->capture());
        otherDrawn = classify(s) == other;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(otherDrawn) << "no " << other << "; last frame: " << s << " (" << classify(s)
                            << ")";

    // Read while the program still runs: every line is out by now.
    const std::string out = program.output();
    const auto versionEnd = out.find('\n');
    ASSERT_NE(versionEnd, std::string::npos) << out;
    EXPECT_EQ(out.substr(versionEnd + 1),
              "Failed to load texture " + std::to_string(row.slot) + "\n");

    ASSERT_TRUE(desktop->tap(Key::escape));
    EXPECT_EQ(program.wait(30), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedImageEndToEnd, ::testing::ValuesIn(damagedFiles),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) {
                             return std::string(info.param.name);
                         });
