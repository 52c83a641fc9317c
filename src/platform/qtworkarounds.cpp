#include "platform/qtworkarounds.h"

#include "platform/facecoverage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QRawFont>
#include <QSemaphore>
#include <QTextLayout>
#include <QThreadPool>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qrawfont_p.h>
#include <QtGui/private/qtextengine_p.h>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QtCore/private/qthreadpool_p.h>
#endif

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <memory>
#include <pthread.h>

namespace parvenor::qtworkaround {

QStringList distinctFallbackTail(const QString &face, const QString &fallback, bool repeat)
{
    if (repeat)
        return {face, fallback, fallback};
    return {face, fallback};
}

QFont ownFont(const QFont &font)
{
    QFont copy;
    copy.setFamilies(font.families());
    copy.setPixelSize(font.pixelSize());
    copy.setWeight(font.weight());
    copy.setItalic(font.italic());
    copy.setUnderline(font.underline());
    copy.setStrikeOut(font.strikeOut());
    copy.setHintingPreference(font.hintingPreference());
    return copy;
}

bool sharesData(const QFont &a, const QFont &b)
{
    return QFontPrivate::get(a) == QFontPrivate::get(b);
}

void keepFaceLoaded(const QFont &font)
{
    // Measuring loads the font for the common script.
    QFontMetricsF(font).height();
}

namespace {

// What the installed faces have, and each family's faces, as one layout asks:
// taken from the program-wide tables, which lock, once per layout.
class Coverages
{
public:
    bool installed(char32_t c)
    {
        if (!m_installed)
            m_installed = installedCoverage();
        return m_installed->contains(c);
    }
    bool family(const QString &name, char32_t c)
    {
        auto it = m_families.constFind(name);
        if (it == m_families.constEnd())
            it = m_families.insert(name, familyCoverage(name));
        return (*it)->contains(c);
    }

private:
    std::shared_ptr<const FaceCoverage> m_installed;
    QHash<QString, std::shared_ptr<const FaceCoverage>> m_families;
};

bool settleFallback(QFontEngineMulti &multi, char32_t c, Coverages &coverages)
{
    if (!coverages.installed(c))
        return false; // every family is passed by: the face's own glyph stays
    bool loaded = false;
    const int families = std::min(multi.fallbackFamilyCount(), 255);
    for (int at = 1; at <= families; ++at) {
        if (!coverages.family(multi.fallbackFamilyAt(at - 1), c))
            continue;
        if (!multi.engine(at)) {
            multi.ensureEngineAt(at);
            loaded = true;
        }
        const QFontEngine *face = multi.engine(at);
        if (face->type() != QFontEngine::Box && face->glyphIndex(c) != 0)
            break;
    }
    return loaded;
}

} // namespace

bool loadQtFallbacks(const QTextLayout &layout)
{
    QTextEngine *engine = layout.engine();
    if (!engine->layoutData)
        return false;
    const QString &text = engine->layoutData->string;
    Coverages coverages;
    bool loaded = false;
    for (const QScriptItem &item : std::as_const(engine->layoutData->items)) {
        QFontEngine *font = engine->fontEngine(item);
        if (!font || font->type() != QFontEngine::Multi)
            continue;
        auto &multi = static_cast<QFontEngineMulti &>(*font);
        const qsizetype end = std::min<qsizetype>(item.position + engine->length(&item), text.size());
        for (qsizetype i = item.position; i < end; ++i) {
            char32_t c = text[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < end && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            if (multi.engine(0)->glyphIndex(c) == 0)
                loaded |= settleFallback(multi, c, coverages);
        }
    }
    return loaded;
}

bool forgetSubPixelOffsets(const QTextLine &line)
{
    bool hadOffset = false;
    for (const QGlyphRun &run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        QFontEngine *engine = QRawFontPrivate::get(font)->fontEngine;
        if (!engine || engine->type() != QFontEngine::Freetype)
            continue;
        const auto face = static_cast<FT_Face>(engine->handle());
        FT_Vector offset{0, 0};
        FT_Get_Transform(face, nullptr, &offset);
        if (offset.x != 0 || offset.y != 0) {
            hadOffset = true;
            FT_Set_Transform(face, nullptr, nullptr);
        }
    }
    return hadOffset;
}

namespace {
std::atomic<bool> gammaPrepared{false};
}

void prepareTextGamma()
{
    if (auto *gui = QGuiApplicationPrivate::instance()) {
        gui->colorProfileForA8Text();
        gui->colorProfileForA32Text();
        gammaPrepared = true;
    }
}

bool textGammaPrepared()
{
    return gammaPrepared;
}

namespace {

// Qt's pool threads run parts of fills and of image conversions, with
// buffers of a few ten kilobytes on their stacks; the system's 8 MB would be
// address space taken for nothing.
constexpr uint poolStackSize = 1 << 20;

// A thread that starts at all runs its first task at once; one that never
// ran it by then was refused.
constexpr int poolThreadWait = 5000; // milliseconds

void *doNothing(void *)
{
    return nullptr;
}

// Whether the system starts a thread of that stack size now. The C library
// keeps the stack of a thread that ended for the next thread of that size.
bool threadStarts(size_t stackSize)
{
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attributes, &doNothing, nullptr) == 0;
    ::pthread_attr_destroy(&attributes);
    if (started)
        ::pthread_join(thread, nullptr);
    return started;
}

// The pool Qt's painting hands its parts to: from Qt 6.8 on one of QtGui's
// own, before that the application's global one.
QThreadPool *paintingPool()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return QThreadPoolPrivate::qtGuiInstance();
#else
    return QThreadPool::globalInstance();
#endif
}

// The pool counts a thread the system refused as busy for good (and waits
// for it when the application ends), so the pool is asked for its thread only
// once a thread of that size has just started.
bool startKeptPoolThread()
{
    QThreadPool *pool = paintingPool();
    if (!pool || !threadStarts(poolStackSize))
        return false;
    const int maxThreads = pool->maxThreadCount();
    const int expiry = pool->expiryTimeout();
    pool->setStackSize(poolStackSize);
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // Shared with the task, which may still run after the wait gave up.
    const auto ran = std::make_shared<QSemaphore>();
    pool->start([ran] { ran->release(); });
    if (ran->tryAcquire(1, poolThreadWait))
        return true;
    // Refused after all: with its own limits back, the pool starts other
    // threads when work comes, as it would have.
    pool->setMaxThreadCount(maxThreads);
    pool->setExpiryTimeout(expiry);
    return false;
}

} // namespace

bool keepOnePoolThread()
{
    static const bool kept = startKeptPoolThread();
    return kept;
}

bool measuresUpToSeparator(QStringView text)
{
    return text.contains(QChar(lengthVariantSeparator));
}

QFont::HintingPreference hintingAsUnscaled(const QString &family, int pixelSize)
{
    static QMutex lock;
    static QHash<std::pair<QString, int>, QFont::HintingPreference> known;
    const QMutexLocker locked(&lock);
    const auto key = std::make_pair(family, pixelSize);
    if (const auto found = known.constFind(key); found != known.cend())
        return *found;

    QFont::HintingPreference preference = QFont::PreferFullHinting; // Qt's own where fontconfig says nothing
    FcPattern *pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern *match = FcFontMatch(nullptr, pattern, &result)) {
        int style = FC_HINT_FULL;
        if (FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style) == FcResultMatch) {
            if (style == FC_HINT_NONE)
                preference = QFont::PreferNoHinting;
            else if (style == FC_HINT_SLIGHT)
                preference = QFont::PreferVerticalHinting;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    known.insert(key, preference);
    return preference;
}

} // namespace parvenor::qtworkaround
