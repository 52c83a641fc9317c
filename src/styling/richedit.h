#pragma once

#include "styling/editorfont.h"
#include "styling/fallbackhighlighter.h"

#include <QStringList>
#include <QTextEdit>

namespace parvenor {

// The rich-text box: holds the picture's text and previews it in the editor's
// font. The font applies as the document's default format, so text without a
// format of its own (all that is typed) shows it, while pasted text keeps its
// own formatting.
class RichEdit : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int maxLineBytes = 4096; // of a display line's GBK form

    RichEdit(int ppi, QWidget *parent = nullptr);

    const EditorFont &textFont() const { return m_font; }
    void setFontName(const QString &name); // an empty name is refused
    void setFontSize(qint32 points);
    void setFontColor(const Color &color);
    void setFontStyle(FontStyles style);

    // The whole text, paragraph breaks included.
    QString text() const;
    // The display lines as the editor wraps them at its width; a last empty
    // display line is not counted, each line is cut to maxLineBytes.
    QStringList lines();

signals:
    // The editor's font was applied after one of its fields changed.
    void fontApplied();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFont();
    void updatePalette();
    void ensureLaidOut();
    void keepPages();

    int m_ppi;
    EditorFont m_font;
    FallbackHighlighter m_fallback;
};

} // namespace parvenor
