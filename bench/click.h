#pragma once

#include "cases.h"

#include <QSize>
#include <QString>
#include <QStringList>

class TForm1;

// Drives the real main window: puts a case's text and settings into its
// controls and times the click on "生成图像".

namespace bench {

struct ClickRun
{
    double seconds = 0;        // from the click to the handler's return, file closed
    qint64 residentBefore = 0; // the window's own memory just before the click
    qint64 peakOverStart = 0;  // the most the click held above that
    qint64 residentAfter = 0;  // the window's memory as the click returns
    QSize picture;             // of the file written
    qint64 fileBytes = 0;
    QString fileName;          // "temp." + type
    QString failure;           // a message box that came up, or a missing status
};

class WindowDriver
{
public:
    explicit WindowDriver(TForm1 *form);

    // Puts the case into the window and lets the editor finish laying it out;
    // returns the editor's display lines.
    QStringList load(const Case &c);
    // One timed click; the previous output is deleted before the clock starts.
    ClickRun click();
    // Changes only the output type, as typing it would.
    void setOutputType(const QString &type);

private:
    TForm1 *m_form;
};

} // namespace bench
