#include "render/jpegencoder.h"

#include "platform/error.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <algorithm>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "libjpeg-turbo's blue-green-red input colour spaces are needed"
#endif

namespace parvenor {

namespace {

constexpr qsizetype initialOutputSize = 64 * 1024;
constexpr qsizetype maxInitialOutputSize = 64 * 1024 * 1024;

// A fatal libjpeg error jumps back to compress(); warnings and trace output
// are dropped.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}

// Collects the encoder's output in a QByteArray that doubles whenever libjpeg
// has filled it.
struct MemoryDestination
{
    jpeg_destination_mgr pub;
    QByteArray *data;
    qsizetype initialSize; // the first buffer's size
    qsizetype size;   // bytes written, set by termDestination
    bool outOfMemory; // the buffer could not grow
};

MemoryDestination *destinationOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<MemoryDestination *>(cinfo->dest);
}

// Grows the buffer past the used bytes; the failure of the allocation is
// caught here, so that no exception passes through libjpeg.
bool growBuffer(MemoryDestination *dest, qsizetype used) noexcept
{
    try {
        dest->data->resize(used > 0 ? 2 * used : dest->initialSize);
    } catch (const std::bad_alloc &) {
        return false;
    }
    dest->pub.next_output_byte = reinterpret_cast<JOCTET *>(dest->data->data()) + used;
    dest->pub.free_in_buffer = size_t(dest->data->size() - used);
    return true;
}

void growOrFail(j_compress_ptr cinfo, qsizetype used)
{
    MemoryDestination *dest = destinationOf(cinfo);
    if (!growBuffer(dest, used)) {
        dest->outOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

void initDestination(j_compress_ptr cinfo)
{
    growOrFail(cinfo, 0);
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg calls this with the whole buffer full.
    growOrFail(cinfo, destinationOf(cinfo)->data->size());
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    MemoryDestination *dest = destinationOf(cinfo);
    dest->size = dest->data->size() - qsizetype(dest->pub.free_in_buffer);
}

// Everything one compression needs, owned by encodeJpeg() outside the
// function that calls setjmp, so nothing in it is lost by the jump.
struct Job
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    MemoryDestination destination;
};

// 5 bits widened to 8, the top bits repeated in the low ones.
JSAMPLE widen5(unsigned value)
{
    return JSAMPLE(value << 3 | value >> 2);
}

// One 16-bit row (5-5-5, blue lowest) as blue, green, red bytes.
JSAMPROW widenRow555(const uchar *stored, int width, JSAMPROW out)
{
    for (int x = 0; x < width; ++x) {
        const unsigned pixel = unsigned(stored[2 * x]) | unsigned(stored[2 * x + 1]) << 8;
        out[3 * x + 0] = widen5(pixel & 0x1f);
        out[3 * x + 1] = widen5(pixel >> 5 & 0x1f);
        out[3 * x + 2] = widen5(pixel >> 10 & 0x1f);
    }
    return out;
}

// Runs libjpeg over the rows of bitmap, top row first. This is the only
// function that calls setjmp, and no object with a destructor lives in it, so a
// fatal error may jump back here. Returns false after a fatal error; the
// message code is then in job->errors.pub.msg_code. The compression object is
// destroyed on both paths.
bool compress(Job *job, const BitmapView *bitmap, int quality)
{
    job->cinfo.err = jpeg_std_error(&job->errors.pub);
    job->errors.pub.error_exit = errorExit;
    job->errors.pub.emit_message = emitMessage;
    job->errors.pub.output_message = outputMessage;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        return false;
    }

    j_compress_ptr cinfo = &job->cinfo;
    jpeg_create_compress(cinfo);
    job->destination.pub.init_destination = initDestination;
    job->destination.pub.empty_output_buffer = emptyOutputBuffer;
    job->destination.pub.term_destination = termDestination;
    cinfo->dest = &job->destination.pub;

    cinfo->image_width = JDIMENSION(bitmap->width);
    cinfo->image_height = JDIMENSION(bitmap->height);
    if (bitmap->bitsPerPixel == 32) {
        cinfo->input_components = 4;
        cinfo->in_color_space = JCS_EXT_BGRX; // blue, green, red, unused
    } else {
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_EXT_BGR;
    }
    jpeg_set_defaults(cinfo);
    cinfo->dct_method = JDCT_FLOAT;
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);

    // 16-bit rows go through one row of the compression object's own memory.
    const JSAMPARRAY widened = bitmap->bitsPerPixel == 16
        ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                      JDIMENSION(bitmap->width) * 3, 1)
        : nullptr;
    while (cinfo->next_scanline < cinfo->image_height) {
        const uchar *stored = bitmap->row(int(cinfo->next_scanline));
        JSAMPROW row = widened ? widenRow555(stored, bitmap->width, widened[0])
                               : const_cast<JSAMPROW>(stored); // libjpeg only reads it
        jpeg_write_scanlines(cinfo, &row, 1);
    }

    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

} // namespace

bool fitsJpeg(QSize size)
{
    return size.width() <= JPEG_MAX_DIMENSION && size.height() <= JPEG_MAX_DIMENSION;
}

int jpegTooBigCode()
{
    return JERR_IMAGE_TOO_BIG;
}

void checkJpegSize(QSize size)
{
    if (!fitsJpeg(size))
        throw jpegError(JERR_IMAGE_TOO_BIG);
}

QByteArray encodeJpeg(const BitmapView &bitmap, int quality)
{
    QByteArray data;
    Job job{}; // zeroed, so that destroying a half-created object is safe
    job.destination.data = &data;
    // Text on white encodes to about a tenth of its 32-bit pixels' bytes. The
    // first buffer is taken an eighth as large (its pages are used only as
    // written), so that it seldom has to grow and be copied.
    job.destination.initialSize = std::clamp<qsizetype>(qint64(bitmap.width) * bitmap.height / 2,
                                                        initialOutputSize, maxInitialOutputSize);
    if (!compress(&job, &bitmap, quality)) {
        if (job.destination.outOfMemory)
            throw jpegOutOfMemory();
        throw jpegError(job.errors.pub.msg_code);
    }
    data.truncate(job.destination.size);
    return data;
}

} // namespace parvenor
