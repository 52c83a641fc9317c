/*
 * Turns a named file or standard input into text ready for the editor. Bytes are read whole under
 * a size limit, decoded strictly in the chosen encoding, then given uniform line breaks. Failures
 * along the way leave as an Error, so a caller gets the complete text or none.
 */
#include "cli/textinput.h"

#include "platform/error.h"

#include <QFile>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace parvenor {

namespace {

QByteArray readAllOf(QFile &file, const QString &input)
{
    QByteArray bytes;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            throw Error(QStringLiteral("cannot read %1: %2").arg(input, file.errorString()));
        if (got == 0)
            return bytes;
        // Checked before appending, so bytes never grows past the limit even when the input's
        // length is unknown, as with a pipe. Exactly maxInputBytes still passes.
        if (bytes.size() + got > maxInputBytes)
            throw Error(QStringLiteral("the text is larger than %1 MiB").arg(maxInputBytes >> 20));
        bytes.append(buffer, got);
    }
}

QString decodeUtf8(const QByteArray &bytes)
{
    // The decoder drops a byte-order mark at the start.
    QStringDecoder decoder(QStringConverter::Utf8);
    // Storing the result as a QString is what runs the decoder, so hasError has nothing to report
    // before this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw Error(QStringLiteral("the text is not UTF-8 (try --encoding gbk)"));
    return text;
}

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

// Code page 936, the euro sign at 0x80 included; a byte sequence it does not
// map stops the conversion.
QString decodeGbk(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("windows-936", &status));
    if (U_FAILURE(status))
        throw Error(QStringLiteral("GBK cannot be decoded here: %1").arg(QString::fromLatin1(u_errorName(status))));
    // ICU calls return at once on a failed status, so the check after the conversion covers this
    // call too.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // No byte yields more than one UTF-16 unit, and one more leaves room for the terminator: two
    // double-byte characters are 4 bytes, get 5 units and are cut to 2.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const qint32 length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
                                        qint32(text.size()), bytes.constData(), qint32(bytes.size()), &status);
    if (U_FAILURE(status))
        throw Error(QStringLiteral("the text is not GBK"));
    text.truncate(length);
    return text;
}

} // namespace

QString decodeText(const QByteArray &bytes, Encoding encoding)
{
    return encoding == Encoding::Gbk ? decodeGbk(bytes) : decodeUtf8(bytes);
}

QString withParagraphBreaks(QString text)
{
    // Pairs go first: replacing lone CRs before them would turn one CR LF into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString readInputText(const QString &input, Encoding encoding)
{
    QFile file;
    bool opened = false;
    if (input == QLatin1String("-"))
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(input);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened)
        throw Error(QStringLiteral("cannot open: %1").arg(file.errorString()));
    return withParagraphBreaks(decodeText(readAllOf(file, input), encoding));
}

} // namespace parvenor
