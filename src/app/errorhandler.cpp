#include "app/errorhandler.h"

#include "platform/product.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace parvenor {

QString errorBoxText(const QString &message, bool quotesSystemText)
{
    QString text = message;
    if (quotesSystemText) {
        qsizetype end = text.size();
        while (end > 0 && (text.at(end - 1).unicode() <= 32 || text.at(end - 1) == u'.'))
            --end;
        text.truncate(end);
    }
    if (!text.isEmpty() && text.back().unicode() > u'.')
        text += u'.';
    return text;
}

void showErrorBox(QWidget *owner, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, owner);
    box.exec();
}

} // namespace parvenor

namespace parvenor {

void showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.show(); // the frame is known once shown
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(box.pos() + screen->availableGeometry().center() - box.frameGeometry().center());
    box.exec();
}

} // namespace parvenor
