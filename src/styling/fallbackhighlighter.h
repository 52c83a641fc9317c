#pragma once

#include "platform/fontfallback.h"

#include <QSyntaxHighlighter>

#include <optional>

namespace parvenor {

// Shows in the editor the faces the picture falls back to, character by
// character: the fallback's formats lie over the document's own as the
// layout's additional formats, so neither the text nor its formatting change,
// and the editor wraps its lines with the widths the picture draws.
class FallbackHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit FallbackHighlighter(QTextDocument *document);

    // Takes the fallback of faceName, and shows it at once when it changed.
    void setFaceName(const QString &faceName);
    // The fallback shown; a face name must have been set.
    const FontFallback &fallback() const { return *m_fallback; }

protected:
    void highlightBlock(const QString &text) override;

private:
    QString m_faceName;
    std::optional<FontFallback> m_fallback;
    FallbackFormats m_formats;
};

} // namespace parvenor
