#pragma once

#include "platform/messages.h"
#include "styling/editorfont.h"
#include "styling/fallbackhighlighter.h"
#include "styling/layoutestimate.h"

#include <QStringList>
#include <QTextEdit>

#include <optional>

namespace parvenor {

// The rich-text box: holds the picture's text and previews it in the editor's
// font. The font applies as the document's default format, so text without a
// format of its own (all that is typed) shows it, while pasted text keeps its
// own formatting.
// The editor takes no more text than it can lay out in about a second, and no
// more than any picture can hold; it shows its font at a size at which the
// text stays well below the height where Qt's layout breaks down.
class RichEdit : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int maxLineBytes = 4096; // of a display line's GBK form
    // The tallest the editor lets its text become, in its own pixels: below
    // the height at which Qt's layout without pages never ends, and a
    // quarter of the height at which its layout's fixed-point heights wrap.
    static constexpr qreal maxTextHeight = 8'000'000;
    // The most pixels a picture may hold (1 GiB of 4-byte pixels).
    static constexpr qreal maxPicturePixels = qreal(1 << 28);
    // The most work laying out the whole text may cost Qt, in the estimate's
    // microseconds (LayoutEstimator): about a second.
    static constexpr qreal maxLayoutCost = 1'000'000;

    RichEdit(int ppi, QWidget *parent = nullptr);
    ~RichEdit() override;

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
    // The width lines wrap at: the document's, less its margins.
    qreal wrapWidth() const;

signals:
    // The editor's font was applied after one of its fields changed.
    void fontApplied();
    // Text pasted, dropped or committed by an input method was refused, and
    // the editor kept its text as it was.
    void insertionRefused(parvenor::Message why);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void applyFont();
    void showFont();
    bool fitsAt(QStringView text, const QFont &font, qreal height) const;
    void updatePalette();
    void ensureLaidOut();
    void keepPages();
    int unshownWidth() const;
    qreal tabStop() const;
    const LayoutEstimator &estimator() const;
    std::optional<Message> refusal(QStringView added, qreal markupCost = 0) const;
    bool nearHeightLimit() const;
    void insert(const QTextDocumentFragment &fragment);
    void textChanged(int from, int removed, int added);
    void keepLongBlocksShaped(int from, int removed, int added);

    int m_ppi;
    EditorFont m_font;
    FallbackHighlighter m_fallback;
    bool m_shownSmaller = false; // the font is shown smaller than it is, for the text's sake
    bool m_inserting = false;    // an insertion already checked is under way
    bool m_movingOwnText = false; // a drop moves a selection within the editor
    // For the editor font's face name and style.
    mutable std::optional<LayoutEstimator> m_estimator;
    mutable EditorFont m_estimated;
};

} // namespace parvenor
