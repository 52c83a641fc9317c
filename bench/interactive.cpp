/*
 * Times what a user feels at the editor: single keystrokes, a paste, a change of font size and the
 * start of the program. Input goes in as synthetic key events, so the window's own handlers run,
 * and each clock stops only after the pending events are processed. Message boxes that open during
 * a paste or size change are closed by a timer and reported with the response. Startup is timed
 * from outside, in a child process that prints a line once its window is exposed.
 */
#include "interactive.h"
#include "report.h"

#include "app/tform1.h"
#include "styling/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

namespace {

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

void typeSize(TForm1 *form, const QString &size)
{
    QLineEdit *edit = form->EditFontSize->lineEdit();
    edit->setFocus();
    // With the old size selected, the first key typed replaces it. The keys arrive one by one, so
    // on the way to 120 the box holds 1 and then 12.
    edit->selectAll();
    QTest::keyClicks(edit, size);
    QApplication::processEvents();
}

// Runs what act starts until the editor is laid out and every event is
// handled, closing any message box that opens on the way and timing it.
EditorResponse timeResponse(TForm1 *form, const std::function<void()> &act)
{
    EditorResponse response;
    QElapsedTimer timer;
    double boxAt = -1;
    // Declared after the variables its handler captures by reference, so it is destroyed before
    // them. A modal box runs its own event loop inside act; the timer still fires there, and
    // closing the box is what lets act return.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxAt = timer.nsecsElapsed() / 1e9;
            response.message = box->text();
            box->done(0);
        }
    });
    watch.start();
    timer.start();
    act();
    QApplication::processEvents();
    // Asking for the size makes the document finish its layout, so that work falls within the
    // time.
    form->MemoText->document()->documentLayout()->documentSize();
    response.seconds = timer.nsecsElapsed() / 1e9;
    // The refusal is shown once the paste has returned.
    (void)QTest::qWaitFor([&] { return boxAt >= 0; }, 100);
    // The time of a box replaces the time of the layout, as the box is then the answer the user
    // sees. Without one, the wait of up to 100 ms above stays out of the result.
    if (boxAt >= 0)
        response.seconds = boxAt;
    return response;
}

} // namespace

EditorResponse pasteAt(TForm1 *form, const QString &size, const QString &text)
{
    parvenor::RichEdit *editor = form->MemoText;
    // A short text first: a long one left by the measures before could be
    // too tall for the new size and shown smaller, and the paste would be
    // judged at that size.
    editor->setPlainText(QStringLiteral("中国人民万岁"));
    typeSize(form, size);
    QGuiApplication::clipboard()->setText(text);
    editor->setFocus();
    // Selecting everything happens before the clock starts, so the paste replaces the short text
    // and only the paste is timed.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    return timeResponse(form, [editor] { QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier); });
}

EditorResponse changeSize(TForm1 *form, const QString &size)
{
    // The typing of the size is inside the measure, with whatever each of its keys sets off.
    return timeResponse(form, [form, size] { typeSize(form, size); });
}

double Keystrokes::median() const { return medianOf(seconds); }
// max_element returns the end iterator for an empty list, which must not be read.
double Keystrokes::worst() const { return seconds.isEmpty() ? 0 : *std::max_element(seconds.begin(), seconds.end()); }

Keystrokes typeInto(TForm1 *form, const QString &text, int count)
{
    parvenor::RichEdit *editor = form->MemoText;
    editor->setPlainText(text);
    editor->document()->documentLayout()->documentSize();
    editor->setFocus();
    QApplication::processEvents();
    // Typing starts in the middle block, so the layout has text both before and after the change;
    // of 400 blocks it is number 200, counted from 0.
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
    // One Backspace for each letter restores the text. A count of 50 thus gives 100 times, letters
    // first, and the median and worst cover both kinds.
    for (int i = 0; i < count; ++i)
        keys.seconds.append(timeKey(editor, Qt::Key_Backspace, QChar()));
    // The counts must rise by exactly count and then return to the start; otherwise some keys
    // missed the editor and the times do not describe typing.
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
        // The first output marks the window as shown. A child that exits without printing, or
        // stays silent for 30 seconds, makes the whole measure -1, whatever the earlier runs gave.
        if (!child.waitForReadyRead(30'000))
            return -1;
        times.append(timer.nsecsElapsed() / 1e9);
        // Waiting for the exit keeps one child's shutdown from slowing the start of the next.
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
        // Any mode other than form shows a bare window; fonts also lists the font families first,
        // so the difference between the two is the cost of that listing.
        if (mode == QLatin1String("fonts"))
            QFontDatabase::families();
        auto *window = new QWidget;
        window->setFixedSize(582, 410);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
    }
    std::puts("shown");
    // Standard output is a pipe here and would be buffered until exit; the flush lets the parent
    // stop its clock now.
    std::fflush(stdout);
    return 0;
}

} // namespace bench
