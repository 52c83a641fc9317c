#include "interactive.h"

#include "app/tform1.h"
#include "styling/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double medianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeKey(QWidget *target, Qt::Key key, QChar character)
{
    QElapsedTimer timer;
    timer.start();
    QTest::sendKeyEvent(QTest::KeyAction::Click, target, key, character, Qt::NoModifier);
    // The editor relays its text out and asks for a repaint; both are done
    // before the key counts as handled.
    QApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

double Keystrokes::median() const { return medianOf(seconds); }
double Keystrokes::worst() const { return seconds.isEmpty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }

Keystrokes typeInto(TForm1 *form, const QString &text, int count)
{
    parvenor::RichEdit *editor = form->MemoText;
    editor->setPlainText(text);
    editor->document()->documentLayout()->documentSize();
    editor->setFocus();
    QApplication::processEvents();
    QTextCursor cursor(editor->document()->findBlockByNumber(editor->document()->blockCount() / 2));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 100);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    QApplication::processEvents();

    const qsizetype before = editor->document()->characterCount();
    Keystrokes keys;
    for (int i = 0; i < count; ++i)
        keys.seconds.append(timeKey(editor, Qt::Key(Qt::Key_A + i % 26), QChar(u'a' + i % 26)));
    const qsizetype typed = editor->document()->characterCount();
    for (int i = 0; i < count; ++i)
        keys.seconds.append(timeKey(editor, Qt::Key_Backspace, QChar()));
    keys.landed = typed == before + count && editor->document()->characterCount() == before;
    return keys;
}

double startupSeconds(const QString &program, const QString &mode, int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(program, {QStringLiteral("--startup-child"), mode});
        if (!child.waitForReadyRead(30'000))
            return -1;
        times.append(timer.nsecsElapsed() / 1e9);
        child.waitForFinished(30'000);
    }
    return medianOf(times);
}

int startupChild(const QString &mode)
{
    if (mode == QLatin1String("form")) {
        auto *form = new TForm1;
        form->show();
        if (!QTest::qWaitForWindowExposed(form))
            return 1;
    } else {
        if (mode == QLatin1String("fonts"))
            QFontDatabase::families();
        auto *window = new QWidget;
        window->setFixedSize(582, 410);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
    }
    std::puts("shown");
    std::fflush(stdout);
    return 0;
}

} // namespace bench
