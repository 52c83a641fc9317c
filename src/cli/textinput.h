#pragma once

#include "cli/options.h"

#include <QByteArray>
#include <QString>

namespace parvenor {

// The most bytes an input may hold: well beyond what the window's editor
// takes at once (about 2,800,000 Chinese characters).
constexpr qint64 maxInputBytes = qint64(32) << 20;

// The text of a file, or of standard input for "-", decoded and with its line
// breaks as the editor takes them. Raises an Error saying what is wrong: a
// file that cannot be read, one too large, bytes that are not of the encoding.
QString readInputText(const QString &input, Encoding encoding);

// The text of the bytes: UTF-8 with or without a byte-order mark, or GBK.
// Raises an Error at the first byte that is not of the encoding.
QString decodeText(const QByteArray &bytes, Encoding encoding);

// Every CR LF and every CR alone becomes one LF: a paragraph break each, as
// the editor takes a pasted text's line breaks.
QString withParagraphBreaks(QString text);

} // namespace parvenor
