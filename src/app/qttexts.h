#pragma once

#include <QTranslator>

namespace parvenor {

// Qt's own texts in Chinese whatever the locale, as the rest of the window:
// the edit boxes' and the editor's context menus, the standard buttons. Only
// the message boxes' one button keeps its caption "OK". The system's texts of
// file errors come in Chinese too, Qt's few and the C library's alike.
class ChineseQtTexts : public QTranslator
{
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    // Reads Qt's Chinese translations (Debian package qt6-translations-l10n);
    // false when they are not installed, and Qt's texts then stay English
    // (the system's texts still come in Chinese once it is installed).
    bool load();

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override;
};

} // namespace parvenor
