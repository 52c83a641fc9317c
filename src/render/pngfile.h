#pragma once

#include "render/outputfile.h"
#include "render/picturesink.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace parvenor {

// Writes a picture as a PNG file while it is drawn: 8-bit palette colour
// where the picture has at most 256 colours (text in one colour on white
// nearly always has), 8-bit true colour otherwise, no alpha, 96 dpi, every
// row unfiltered. Lossless: its pixels are exactly those drawn, reduced to 5
// bits a colour as a 16-bit screen's bitmap reduces them.
//
// Each strip is turned into indices of a palette of its own on the thread
// that drew it, so its pixels' memory goes back to the drawing at once. The
// strips' palettes are joined in strip order, which gives the colours in the
// order they first appear in the picture, however it was cut. A strip whose
// colours are known in the picture's palette is compressed on whichever
// thread finds it ready, on its own, ending on a byte boundary, so that the
// strips' compressed data joined in row order is one zlib stream. The file
// is written when the last strip is compressed.
class PngFileSink : public PictureSink
{
public:
    PngFileSink(const QString &fileName, int bitsPerPixel);
    ~PngFileSink() override;

    void begin(int width, int height) override;
    void strip(int index, int top, QImage &pixels) override;
    int helpersWanted() const override { return 8; }
    qint64 memoryWanted(qint64 width, qint64 height, qint64 stripRows, int parts) const override;
    void help() override;
    void drawingDone() noexcept override;
    void abandon() noexcept override;
    void finish() override;

private:
    struct Indexed;
    struct Compressed;
    struct Scratch;

    void indexStrip(int index, QImage &pixels);
    void trueColourRows(const QImage &pixels, uchar *rows, qsizetype rowBytes) const;
    bool indexByGreen(const QImage &pixels, Indexed &strip, qsizetype rowBytes) const;
    void indexByColour(const QImage &pixels, Indexed &strip, qsizetype rowBytes) const;
    std::vector<uchar> spareRows();
    std::unique_ptr<Scratch> takeScratch();
    void joinPalettes();
    bool compressOneReady();
    void compress(int index, Indexed &strip);

    const QString m_fileName;
    const bool m_reduced; // to 5 bits a colour, as on a 16-bit screen
    std::unique_ptr<OutputFile> m_file;
    int m_width = 0;
    int m_height = 0;
    bool m_trueColour = false;                 // in this drawing
    std::atomic<bool> m_needsTrueColour{false}; // in the next

    std::mutex m_mutex;
    std::condition_variable m_wake; // a strip ready, or the drawing over
    int m_helpers = 0;              // threads compressing
    bool m_drawingDone = false;
    bool m_abandoned = false;
    std::map<int, std::unique_ptr<Indexed>> m_indexed; // waiting for the picture's palette
    std::map<int, std::unique_ptr<Indexed>> m_ready;   // their colours in it, to compress
    std::map<int, Compressed> m_compressed;
    int m_joined = 0;                 // strips whose palette is in the picture's
    std::vector<QRgb> m_palette;      // the picture's, by index
    std::vector<std::vector<uchar>> m_spare; // rows' memory to use again
    std::vector<std::unique_ptr<Scratch>> m_scratch;
};

// The same file for a picture drawn already.
void writePngFile(const QString &fileName, const QImage &picture, int bitsPerPixel);

} // namespace parvenor
