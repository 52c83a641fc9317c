/*
 * Turns the runs found by the face name's fallback into character formats, block by block.
 */
#include "styling/fallbackhighlighter.h"

#include <QTextDocument>

namespace parvenor {

FallbackHighlighter::FallbackHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

void FallbackHighlighter::setFaceName(const QString &faceName)
{
    if (m_fallback && faceName == m_faceName)
        return;
    m_faceName = faceName;
    m_fallback.emplace(faceName);
    // The formats must match the new fallback before rehighlight(), which calls highlightBlock()
    // at once.
    m_formats = FallbackFormats(*m_fallback);
    rehighlight();
}

void FallbackHighlighter::highlightBlock(const QString &text)
{
    // The base class can highlight before a face name is set.
    if (!m_fallback)
        return;
    const std::vector<FontFallback::Run> runs = m_fallback->runs(text);
    m_formats.loadFaces(document()->defaultFont(), runs);
    for (const FontFallback::Run &run : runs)
        setFormat(run.start, run.length, m_formats.format(run.face));
}

} // namespace parvenor
