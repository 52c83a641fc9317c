#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <vector>

// The PNG writers compared on the benchmark's pictures, and the decoders that
// check what they wrote.

namespace bench::png {

using Bytes = std::vector<uchar>;

// Threads that live as long as the pool, as the window's drawing threads do.
class Threads
{
public:
    explicit Threads(int count);
    int count() const { return m_count; }
    // job(0) to job(jobs - 1) spread over the threads; returns when all have.
    void run(int jobs, const std::function<void(int)> &job);

private:
    const int m_count;
    QThreadPool m_pool;
};

// A picture's rows as a PNG holds them before compression: each a filter
// byte 0 (none), then a palette index, or red, green and blue, a pixel.
struct Scanlines
{
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette; // empty for true colour
    qsizetype rowBytes = 0;
    Bytes bytes;

    bool indexed() const { return !palette.empty(); }
    const uchar *row(int y) const { return bytes.data() + rowBytes * y; }
};

// Made as the program makes them: in strips on the threads, each strip
// indexed with a palette of its own, the palettes joined in strip order;
// true colour when the picture has more than 256 colours.
Scanlines makeScanlines(const QImage &picture, int strips, Threads &threads);

struct Writer
{
    QString name;
    bool fromScanlines; // starts from the scanlines; else from the 32-bit picture
    bool libpng;        // libpng writes it (Qt's writer too), so libspng checks it
    std::function<Bytes(const QImage &picture, const Scanlines &rows, int strips, Threads &threads)> write;
};

QList<Writer> writers();

// Decodes the file with libpng or libspng and compares every pixel with the
// picture: empty when they are the same, else what differs.
QString compareDecoded(const Bytes &file, const QImage &picture, bool withLibpng);

} // namespace bench::png
