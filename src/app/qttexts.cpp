#include "app/qttexts.h"

#include "platform/systemtexts.h"

#include <QLibraryInfo>

namespace parvenor {

bool ChineseQtTexts::load()
{
    return QTranslator::load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString ChineseQtTexts::translate(const char *context, const char *sourceText, const char *disambiguation,
                                  int n) const
{
    // The standard OK button's caption; without a translation Qt keeps "OK".
    if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(sourceText, "OK") == 0)
        return QString();
    // The system's texts of file errors, which Qt translates only a few of.
    if (qstrcmp(context, systemTextContext) == 0)
        return chineseSystemText(QString::fromUtf8(sourceText));
    return QTranslator::translate(context, sourceText, disambiguation, n);
}

} // namespace parvenor
