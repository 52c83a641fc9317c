// Fuzz target: the picture drawn on a long-lived group of drawing threads must
// be the one drawn on a single thread, pixel for pixel, whatever either drew
// before. Qt keeps fonts, faces and glyphs per thread, so a picture that
// depends on a thread's history shows up here as two different pictures.
// Each input is also drawn under AddressSanitizer, which watches the strips'
// memory and the sink's rows.
//
// Input, byte by byte (a byte past the end comes from a generator seeded with
// the whole input, so that any input but the empty one is a whole request):
//   0     how the threaded picture is taken: bits 0-1 the sink (0 and 3 the
//         picture itself, 1 a sink with rows of its own, 2 a sink that copies
//         each strip out of the drawing's buffer), bits 2-5 that sink's strips
//         per part less one, bit 6 draw on the threads first
//   1-2   the face: 宋体, Default, 黑体, MS Sans Serif, Arial, then the fonts'
//         families in order (little-endian, modulo their number)
//   3     the size in pixels, 1 + b % 80; 4 bit 0: a cell height, not a
//         character height; bits 4-7 the style
//   5     the margin, b % 71 - 30; 6 the spacing, b % 51 - 30
//   7-9   the colour
//   10-11 the number of lines, 1 + v % 300 (little-endian)
//   then  per line a byte of pieces (b % 4), per piece a byte naming a sample
//         of text, a byte for where in it to start and one for how many
//         characters (1 + b % 20); the last sample takes 1 + b % 4 code points
//         of 3 bytes each from the input instead.
// The request is cut to the first lines whose estimated picture and glyphs
// stay small, so that an input takes milliseconds, not seconds.
//
// PARVENOR_FUZZ_TRACE set prints every request as it is drawn, for finding
// which earlier ones a difference needs; PARVENOR_FUZZ_DUMP names a folder
// that takes both pictures of a difference.

#include "render/drawingthreads.h"
#include "render/picturesink.h"
#include "render/textpicture.h"
#include "platform/error.h"
#include "platform/qtworkarounds.h"

#include "fuzzcheck.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <vector>

using namespace parvenor;

namespace {

// Scripts, marks, emoji and the characters that draw nothing, each a sample
// the lines take pieces from.
const char16_t *const samples[] = {
    u"中国人民万岁，春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。镕堃喆「」《》",
    u"𠀀𠀁𡀂𪜀𫝀𫠠𬺰𰀀𱍐",  // CJK extensions B to H
    u"日本語のテキスト、カタカナ。한국어 텍스트ㄱㅏ",
    u"The quick brown fox jumps over the lazy dog 0123456789 fi fl ffi ǺǼṸ ÅÉ fjgpqy",
    u"Съешь же ещё этих мягких французских булок, да выпей чаю ЁЙ",
    u"مرحبا بالعالم العربية لا إله ١٢٣ ﷺ",
    u"שָׁלוֹם עולם עברית 123",
    u"नमस्ते दुनिया हिन्दी क्षत्रिय",
    u"สวัสดีชาวโลก ภาษาไทย ที่นี่",
    u"e\u0301 a\u0308 n\u0303 o\u0323\u0302 \u0301x",
    // Stacked marks: shaped with anchor points read from the face's outlines.
    u"a\u0301\u0302\u0303\u0304 x\u0323\u0324\u0325 e\u0323\u0301\u0302 a\u0308\u0331\u0303 o\u0306\u0327",
    u"😀🎉👍🏽❤️❤ ✓ ★ ☂ ✅ ☺️ 1",
    u"👨‍👩‍👧 🇨🇳🇯🇵 1️⃣ #⃣ 🏴󠁧󠁢󠁳󠁣󠁴󠁿 🏳️‍🌈 👩🏽‍💻 🇦",
    u"\t tab\ttab\u009c\u2028\u2029\u200b\u200d\ufeff\u00ad\ufffc\u000b\u0085 \u3000",
    u"⌠⌡ ∑∫≠ ①②③ ㈱ ꧁꧂ ℃ ™ ½ \U0001d11e",
};
constexpr int sampleCount = int(std::size(samples));
// The last index names code points taken from the input.
constexpr int rawSample = sampleCount;

// Estimates that keep an input fast: pixels of the picture, and pixels of
// glyphs drawn (lines overlap with negative spacings).
constexpr qint64 maxPicturePixels = 1'500'000;
constexpr qint64 maxGlyphPixels = 4'000'000;

// A group as the window keeps one, for the whole run.
DrawingThreads *threads = nullptr;
QGuiApplication *app = nullptr;
QStringList faces;

class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size)
    {
        // FNV-1a of the whole input seeds what comes after its end.
        m_state = 0xcbf29ce484222325u;
        for (size_t i = 0; i < size; ++i)
            m_state = (m_state ^ data[i]) * 0x100000001b3u;
    }

    uint8_t byte()
    {
        if (m_pos < m_size)
            return m_data[m_pos++];
        // splitmix64
        uint64_t z = (m_state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return uint8_t(z ^ (z >> 31));
    }
    int word() { return byte() | byte() << 8; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    uint64_t m_state;
};

// Pieces are cut at code points: the editor holds no half characters.
QString piece(Input &in)
{
    const int which = in.byte() % (sampleCount + 1);
    if (which == rawSample) {
        QString text;
        for (int n = 1 + in.byte() % 4; n > 0; --n) {
            char32_t c = char32_t(in.byte() | in.byte() << 8 | in.byte() << 16) % 0x110000;
            if (c >= 0xd800 && c <= 0xdfff)
                c = 0xfffd;
            text += QString::fromUcs4(&c, 1);
        }
        return text;
    }
    const QList<uint> codePoints = QString::fromUtf16(samples[which]).toUcs4();
    const qsizetype start = in.byte() % codePoints.size();
    const qsizetype length = std::min<qsizetype>(1 + in.byte() % 20, codePoints.size() - start);
    const QList<uint> part = codePoints.mid(start, length);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(part.constData()), part.size());
}

struct Decoded
{
    TextPictureRequest request;
    int sink = 0;
    int stripsPerPart = 1;
    bool threadsFirst = false;
};

Decoded decode(Input &in)
{
    Decoded d;
    const uint8_t how = in.byte();
    d.sink = how & 3;
    d.stripsPerPart = 1 + (how >> 2 & 15);
    d.threadsFirst = how & 64;
    TextPictureRequest &r = d.request;
    r.faceName = faces.at(in.word() % faces.size());
    const qint64 size = 1 + in.byte() % 80;
    const uint8_t form = in.byte();
    r.height = form & 1 ? size : -size;
    r.style = FontStyles::fromInt(form >> 4);
    r.margin = in.byte() % 71 - 30;
    r.spacing = in.byte() % 51 - 30;
    const int red = in.byte(), green = in.byte(), blue = in.byte();
    r.color = QColor(red, green, blue);
    const int lineCount = 1 + in.word() % 300;

    // The cell is taken as 1.5 em and a character as 1.2 em wide (emoji are
    // 1.07): enough to keep the estimate above the picture of the text.
    const qint64 cell = size * 3 / 2 + 1;
    qint64 widest = 0, glyphPixels = 0;
    for (int i = 0; i < lineCount; ++i) {
        QString line;
        for (int p = in.byte() % 4; p > 0; --p)
            line += piece(in);
        const qint64 characters = line.size();
        const qint64 width = 2 * std::max(r.margin, 0) + characters * cell * 4 / 5;
        const qint64 height = (i + 1) * std::max<qint64>(cell + r.spacing, 1) + 2 * std::max(r.margin, 0);
        glyphPixels += characters * cell * cell;
        if (std::max(width, widest) * height > maxPicturePixels || glyphPixels > maxGlyphPixels)
            break;
        widest = std::max(width, widest);
        r.lines << line;
    }
    return d;
}

// Takes the picture strip by strip, as the file writers do: into rows of its
// own, or copied out of the drawing's buffer as each strip is handed over.
class FuzzSink : public PictureSink
{
public:
    FuzzSink(int stripsPerPart, bool ownRows) : m_stripsPerPart(stripsPerPart), m_ownRows(ownRows) {}

    int stripsPerPart() const override { return m_stripsPerPart; }
    void begin(int width, int height) override
    {
        FUZZ_REQUIRE(!m_begun && width >= 0 && height >= 0);
        m_begun = true;
        if (width == 0 || height == 0)
            return;
        m_picture = QImage(width, height, QImage::Format_RGB32);
        if (m_picture.isNull())
            throw outOfSystemResources();
        m_bits = m_picture.bits();
        m_rowsSeen.assign(size_t(height), 0);
    }
    uchar *rows(int top, int count) override
    {
        FUZZ_REQUIRE(top >= 0 && count > 0 && top + count <= m_picture.height());
        return m_ownRows ? m_bits + qsizetype(top) * m_picture.bytesPerLine() : nullptr;
    }
    qsizetype bytesPerLine() const override { return m_picture.bytesPerLine(); }
    void strip(int, int top, QImage &pixels) override
    {
        FUZZ_REQUIRE(pixels.width() == m_picture.width() && top >= 0
                     && top + pixels.height() <= m_picture.height());
        for (int y = 0; y < pixels.height(); ++y) {
            // Each row once: strips of different threads never overlap.
            FUZZ_REQUIRE(m_rowsSeen[size_t(top + y)]++ == 0);
            uchar *row = m_bits + qsizetype(top + y) * m_picture.bytesPerLine();
            if (m_ownRows)
                FUZZ_REQUIRE(pixels.constScanLine(y) == row);
            else
                std::copy_n(pixels.constScanLine(y), size_t(pixels.width()) * 4, row);
        }
    }
    void finish() override
    {
        FUZZ_REQUIRE(std::all_of(m_rowsSeen.begin(), m_rowsSeen.end(), [](char seen) { return seen == 1; }));
    }

    QImage picture() const { return m_picture; }

private:
    const int m_stripsPerPart;
    const bool m_ownRows;
    bool m_begun = false;
    QImage m_picture;
    uchar *m_bits = nullptr;
    std::vector<char> m_rowsSeen; // written by the drawing threads, a row each
};

// A picture, or the text of the error that refused it.
struct Outcome
{
    QImage picture;
    std::optional<QString> error;
};

Outcome draw(const Decoded &d, bool onThreads)
{
    Outcome outcome;
    try {
        if (!onThreads || d.sink == 0 || d.sink == 3) {
            outcome.picture = drawTextPicture(d.request, onThreads ? threads : nullptr);
        } else {
            FuzzSink sink(d.stripsPerPart, d.sink == 1);
            drawTextPicture(d.request, threads, sink);
            outcome.picture = sink.picture();
        }
    } catch (const Error &error) {
        outcome.error = error.message();
    }
    return outcome;
}

QString escaped(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += QChar(c);
        else
            out += QStringLiteral("\\u{%1}").arg(uint(c), 0, 16);
    }
    return out;
}

[[noreturn]] void report(const Decoded &d, const Outcome &single, const Outcome &threaded)
{
    const TextPictureRequest &r = d.request;
    std::fprintf(stderr, "The threaded picture differs from the single-thread one.\n"
                         "face \"%s\" height %lld style %d colour %s margin %d spacing %d, %lld lines;"
                         " sink %d, %d strips per part, %s first\n",
                 qPrintable(r.faceName), r.height, int(r.style.toInt()), qPrintable(r.color.name()), r.margin,
                 r.spacing, qint64(r.lines.size()), d.sink, d.stripsPerPart,
                 d.threadsFirst ? "threads" : "single thread");
    for (qsizetype i = 0; i < r.lines.size(); ++i)
        std::fprintf(stderr, "  line %lld: \"%s\"\n", qint64(i), qPrintable(escaped(r.lines[i])));
    const auto describe = [](const char *name, const Outcome &o) {
        if (o.error)
            std::fprintf(stderr, "%s: error \"%s\"\n", name, qPrintable(*o.error));
        else
            std::fprintf(stderr, "%s: %d x %d\n", name, o.picture.width(), o.picture.height());
    };
    describe("single thread", single);
    describe("threads", threaded);
    if (!single.error && !threaded.error && single.picture.size() == threaded.picture.size()) {
        qint64 pixels = 0;
        int first = -1, last = -1, most = 0;
        for (int y = 0; y < single.picture.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(single.picture.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(threaded.picture.constScanLine(y));
            for (int x = 0; x < single.picture.width(); ++x) {
                if (a[x] == b[x])
                    continue;
                ++pixels;
                first = first < 0 ? y : first;
                last = y;
                most = std::max({most, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                 std::abs(qBlue(a[x]) - qBlue(b[x]))});
            }
        }
        std::fprintf(stderr, "%lld pixels differ, by up to %d, in rows %d to %d\n", pixels, most, first, last);
    }
    if (const char *dir = std::getenv("PARVENOR_FUZZ_DUMP")) {
        single.picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/single.png"));
        threaded.picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/threads.png"));
    }
    std::abort();
}

// PARVENOR_FUZZ_FRESH set: the process draws one input alone, on this
// thread only, with nothing drawn before it.
bool fresh()
{
    static const bool set = std::getenv("PARVENOR_FUZZ_FRESH") != nullptr;
    return set;
}

// The single-thread picture of the last input, as a hash (or its error).
QByteArray lastPicture;

QByteArray hashOf(const Outcome &outcome)
{
    if (outcome.error)
        return "error " + outcome.error->toUtf8();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::number(outcome.picture.width()) + 'x' + QByteArray::number(outcome.picture.height()));
    for (int y = 0; y < outcome.picture.height(); ++y)
        hash.addData(QByteArrayView(outcome.picture.constScanLine(y), outcome.picture.width() * 4));
    return hash.result().toHex();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// For the replay: what the last input drew on one thread, to be compared with
// what a fresh process draws for it alone.
extern "C" const char *parvenorFuzzLastPicture()
{
    return lastPicture.constData();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The tests' environment: no display, a fixed resolution.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_SCALE_FACTOR", "1");
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char *argv[] = {name, nullptr};
    // Both live for the whole run, the threads keeping what they drew, and
    // end before the leak check at exit: the threads first, whose fonts Qt
    // releases as each ends, then the application with the font database.
    app = new QGuiApplication(argc, argv);
    // The Windows names first, so that an input naming one keeps its face
    // when fonts are installed or removed.
    faces = QStringList{QStringLiteral("宋体"), QStringLiteral("Default"), QStringLiteral("黑体"),
                        QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")}
        + QFontDatabase::families();
    // The drawing threads make Qt's text gamma tables before they first draw;
    // the single-thread pictures are drawn with the same tables.
    qtworkaround::prepareTextGamma();
    if (fresh())
        return 0; // draws one input and ends without cleaning up
    threads = new DrawingThreads(5);
    // Qt's global font caches are made on first use and destroyed at exit in
    // the reverse order of their making, among the handlers registered with
    // atexit: made after the handler below, they would be gone before it ends
    // the threads, and the threads' fonts would be left behind as leaks. A
    // first picture, drawn both ways, makes them first.
    static const uint8_t warmUp[] = "\x01\x02\x03 中文 warm-up \xe4\xb8\xad";
    LLVMFuzzerTestOneInput(warmUp, sizeof warmUp - 1);
    QFontMetrics(QFont()).height();
    std::atexit([] {
        delete threads;
        threads = nullptr;
        faces.clear();
        delete app;
        app = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lastPicture = "no request";
    if (size == 0)
        return 0;
    Input in(data, size);
    const Decoded d = decode(in);
    if (std::getenv("PARVENOR_FUZZ_TRACE")) {
        const TextPictureRequest &r = d.request;
        std::fprintf(stderr, "REQ face \"%s\" height %lld style %d margin %d spacing %d lines %lld sink %d strips %d %s\n",
                     qPrintable(r.faceName), r.height, int(r.style.toInt()), r.margin, r.spacing, qint64(r.lines.size()), d.sink, d.stripsPerPart, d.threadsFirst ? "threads" : "single");
        for (qsizetype i = 0; i < r.lines.size(); ++i)
            std::fprintf(stderr, "  L%lld: \"%s\"\n", qint64(i), qPrintable(escaped(r.lines[i])));
    }
    Outcome single, threaded;
    if (fresh()) {
        lastPicture = hashOf(draw(d, false));
        return 0;
    }
    if (d.threadsFirst) {
        threaded = draw(d, true);
        single = draw(d, false);
    } else {
        single = draw(d, false);
        threaded = draw(d, true);
    }
    if (single.error != threaded.error || single.picture != threaded.picture)
        report(d, single, threaded);
    lastPicture = hashOf(single);
    return 0;
}
