#include "render/jpegencoder.h"

#include "platform/error.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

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

} // namespace

// Everything one compression needs, owned by a JpegEncoder outside the
// functions that call setjmp, so nothing in it is lost by the jump.
struct JpegJob
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    MemoryDestination destination;
    JSAMPARRAY widened;  // one row for widening 16-bit rows, in libjpeg's memory
    bool alive;          // the compression object exists
};

namespace {

using Job = JpegJob;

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

// The three steps of a compression, each one of the only functions that call
// setjmp. No object with a destructor lives in them, so a fatal error may
// jump back there. Each returns false after a fatal error, having destroyed
// the compression object; the message code is then in job->errors.pub.msg_code.

bool startCompress(Job *job, int width, int height, int bitsPerPixel, int quality)
{
    job->cinfo.err = jpeg_std_error(&job->errors.pub);
    job->errors.pub.error_exit = errorExit;
    job->errors.pub.emit_message = emitMessage;
    job->errors.pub.output_message = outputMessage;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        job->alive = false;
        return false;
    }

    j_compress_ptr cinfo = &job->cinfo;
    jpeg_create_compress(cinfo);
    job->alive = true;
    job->destination.pub.init_destination = initDestination;
    job->destination.pub.empty_output_buffer = emptyOutputBuffer;
    job->destination.pub.term_destination = termDestination;
    cinfo->dest = &job->destination.pub;

    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    if (bitsPerPixel == 32) {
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
    job->widened = bitsPerPixel == 16
        ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                      JDIMENSION(width) * 3, 1)
        : nullptr;
    return true;
}

// Hands libjpeg the rows of bitmap, top row first.
bool writeRows(Job *job, const BitmapView *bitmap)
{
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        job->alive = false;
        return false;
    }
    j_compress_ptr cinfo = &job->cinfo;
    for (int y = 0; y < bitmap->height; ++y) {
        const uchar *stored = bitmap->row(y);
        JSAMPROW row = job->widened ? widenRow555(stored, bitmap->width, job->widened[0])
                                    : const_cast<JSAMPROW>(stored); // libjpeg only reads it
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    return true;
}

bool finishCompress(Job *job)
{
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        job->alive = false;
        return false;
    }
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    job->alive = false;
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

JpegEncoder::JpegEncoder(int width, int height, int bitsPerPixel, int quality)
    : m_job(std::make_unique<JpegJob>()) // zeroed, so that destroying a half-made object is safe
{
    m_job->destination.data = &m_data;
    // Text on white encodes to about a tenth of its 32-bit pixels' bytes. The
    // first buffer is taken an eighth as large (its pages are used only as
    // written), so that it seldom has to grow and be copied.
    m_job->destination.initialSize = std::clamp<qsizetype>(qint64(width) * height / 2, initialOutputSize,
                                                           maxInitialOutputSize);
    if (!startCompress(m_job.get(), width, height, bitsPerPixel, quality))
        fail();
}

JpegEncoder::~JpegEncoder()
{
    if (m_job->alive)
        jpeg_destroy_compress(&m_job->cinfo);
}

void JpegEncoder::write(const BitmapView &rows)
{
    if (!writeRows(m_job.get(), &rows))
        fail();
}

QByteArray JpegEncoder::finish()
{
    if (!finishCompress(m_job.get()))
        fail();
    m_data.truncate(m_job->destination.size);
    return std::exchange(m_data, QByteArray());
}

void JpegEncoder::fail()
{
    if (m_job->destination.outOfMemory)
        throw jpegOutOfMemory();
    throw jpegError(m_job->errors.pub.msg_code);
}

QByteArray encodeJpeg(const BitmapView &bitmap, int quality)
{
    JpegEncoder encoder(bitmap.width, bitmap.height, bitmap.bitsPerPixel, quality);
    encoder.write(bitmap);
    return encoder.finish();
}

} // namespace parvenor
