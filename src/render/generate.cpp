/*
 * Unlinks the known output names, and draws a job's text into the sink chosen for its format.
 */
#include "render/generate.h"

#include "render/picturesink.h"

#include <QFile>

#include <unistd.h>

namespace parvenor {

void removeOldOutput()
{
    for (const QString &name : allOutputNames())
        ::unlink(QFile::encodeName(name).constData());
}

void makePicture(const PictureJob &job, DrawingThreads *threads)
{
    // Owned here, so the sink is destroyed even when drawing throws.
    const std::unique_ptr<PictureSink> file = outputSink(job.format, job.fileName, job.bitsPerPixel);
    drawTextPicture(job.picture, threads, *file);
}

} // namespace parvenor
