#pragma once

#include "render/outputfile.h"
#include "render/picturesink.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

namespace parvenor {

// Bytes of the two headers at the start of a bitmap file (BITMAPFILEHEADER and
// BITMAPINFOHEADER).
constexpr qsizetype bitmapHeadersSize = 14 + 40;

// Writes image as a Windows bitmap file (BITMAPFILEHEADER + BITMAPINFOHEADER,
// bottom row first, rows padded to four bytes) at 32, 24 or 16 bits per pixel;
// any other depth is written at 32.
// A null image (a picture without pixels) writes an empty file. The file is
// created or emptied; every failure raises "Cannot create file ..." with the
// system's text, a write that stops short included. A picture whose file would
// not fit the format's 32-bit sizes raises "Out of system resources" and
// leaves the file empty.
void writeBitmapFile(const QString &fileName, const QImage &image, int bitsPerPixel);

// Writes a picture as such a bitmap file while it is drawn: its headers once
// its size is known, each strip at its own place in the file from the thread
// that drew it, and the file complete, under its name, at finish(). The same
// bytes as writeBitmapFile, with the same errors.
class BitmapFileSink : public PictureSink
{
public:
    BitmapFileSink(const QString &fileName, int bitsPerPixel);
    ~BitmapFileSink() override;

    void begin(int width, int height) override;
    void strip(int index, int top, QImage &pixels) override;
    void finish() override;

    // The new file, once begun, for a sink that uses the bitmap before it is
    // named, or names it otherwise; without finish() it is never named.
    OutputFile &file() { return *m_file; }

private:
    QString m_fileName;
    int m_bitsPerPixel;
    std::unique_ptr<OutputFile> m_file;
    int m_width = 0;
    int m_height = 0;
    qint64 m_stride = 0;
};

// A view into the bytes of a bitmap file as the writer makes them (32, 24 or
// 16 bits per pixel, no compression). It borrows the bytes; rows are located
// with row(y), y counted from the top of the picture.
struct BitmapView
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    const uchar *bits = nullptr; // first stored row
    qsizetype stride = 0;
    bool bottomUp = true;

    const uchar *row(int y) const { return bits + stride * (bottomUp ? height - 1 - y : y); }
};

// Parses the bytes of a bitmap file; std::nullopt when they are no bitmap the
// reader understands, without reading outside the bytes given.
std::optional<BitmapView> parseBitmap(const QByteArray &file);

// The picture size that the headers at the start of a bitmap file give, checked
// as parseBitmap checks them but without asking for the pixel rows to be
// present: the first bitmapHeadersSize bytes are enough. Lets a caller refuse
// a picture by its size before reading its rows.
std::optional<QSize> bitmapSize(const QByteArray &file);

} // namespace parvenor
