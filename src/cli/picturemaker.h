#pragma once

#include "cli/options.h"
#include "render/drawingthreads.h"
#include "render/outputformat.h"
#include "render/textpicture.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace parvenor {

class RichEdit;

// Makes the window's pictures from texts. One editor of the window's own
// kind, never shown, wraps every text as the window's editor does (its font,
// its faces for the characters the font lacks, its margins), at the width
// asked for; one set of drawing threads draws every picture, so that fonts
// are loaded once for all of them. While the editor wraps the first text in
// a font, the threads get ready to draw in it (as the window's do while the
// user types), so that their first picture does not load every glyph first.
// request() may run on the editor's thread while write() draws the picture
// of an earlier request on another; one write() at a time. Needs a
// QApplication.
class PictureMaker
{
public:
    PictureMaker();
    ~PictureMaker();

    PictureMaker(const PictureMaker &) = delete;
    PictureMaker &operator=(const PictureMaker &) = delete;

    // The lines of text as the editor wraps them with these settings.
    QStringList lines(const QString &text, const PictureSettings &settings);

    // What the window's click draws for text with these settings. Raises the
    // window's refusal of an empty text.
    TextPictureRequest request(const QString &text, const PictureSettings &settings);

    // Draws the picture and writes it to fileName, or, when it is taller than
    // pageHeight (0 for no pages), its pages as "<base>-1.<ext>", ... beside
    // it. Returns the files written.
    QStringList write(const TextPictureRequest &request, OutputFormat format, const QString &fileName,
                      qint64 pageHeight = 0);

    // The height of a line of the request's font.
    static qint64 lineHeight(const TextPictureRequest &request);

private:
    void setWrapWidth(int width);
    void warmUp(const TextPictureRequest &request) noexcept;

    std::unique_ptr<RichEdit> m_editor;
    DrawingThreads m_threads;
    // The font the threads were last made ready for.
    std::optional<std::tuple<QString, qint64, FontStyles>> m_warmed;
    // Held while the drawing threads draw a picture or get ready for one.
    std::mutex m_threadsInUse;
};

// How many lines of the picture each page holds: as many as fit in
// pageHeight with the margins, at least one.
qint64 linesPerPage(qint64 lineHeight, qint64 spacing, qint64 margin, qint64 pageHeight);

// "<base>-<number>.<ext>" for fileName "<base>.<ext>".
QString pageFileName(const QString &fileName, int number);

} // namespace parvenor
