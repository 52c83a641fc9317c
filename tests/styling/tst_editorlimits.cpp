#include "app/tform1.h"
#include "styling/richedit.h"

#include "common/messageboxwatcher.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QtTest>

// What the editor takes, through the real window: a paste, drop or input
// method that would make a text no picture can hold, or more than the editor
// lays out in about a second, is refused with a message and the text stays as
// it was; typing stops short of the tallest text the editor lays out; a size
// at which the text would be too tall is shown smaller. Each case is timed;
// a hang ends the run (QTEST_FUNCTION_TIMEOUT, tests/styling/CMakeLists.txt).

namespace {

const QString tooTall = QStringLiteral(
    "粘贴的文本在当前字号下太长，任何图片都容纳不下（一张图片最多 268,435,456 像素），文本框保持原样.");
const QString tooMuch = QStringLiteral("粘贴的文本太多，文本框无法及时排版（最多约 80,000 段、2,800,000 个汉字、"
                                       "15,000 种不同的字符或 5,000 个表情符号），文本框保持原样.");

// No case may take longer, even under the sanitizers: a bound against a hang,
// not a speed target.
constexpr qint64 bound = 20000;

enum class Made { Repeated, Utf8Mebibytes, Distinct, AsHtml };

// unit repeated to about units UTF-16 units; for Utf8Mebibytes, to units MiB
// of UTF-8; for Distinct, units different ideographs.
QString makeText(const QString &unit, qint64 units, Made made)
{
    switch (made) {
    case Made::Utf8Mebibytes: {
        const QByteArray line = unit.toUtf8();
        return QString::fromUtf8(line.repeated(units * 1024 * 1024 / line.size()));
    }
    case Made::Distinct: {
        QString text;
        for (qint64 i = 0; i < units; ++i)
            text += QChar(char16_t(0x4e00 + i));
        return text;
    }
    case Made::Repeated:
    case Made::AsHtml:
        break;
    }
    return unit.repeated(std::max<qint64>(1, units / unit.size()));
}

// The display lines as laid out, as the editor's lines() counts them.
qint64 laidOutLines(const QTextDocument *document)
{
    qint64 lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    if (document->lastBlock().text().isEmpty())
        --lines;
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Made)

class TestEditorLimits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paste_data();
    void paste();
    void dropRefusedAndDragNotRead();
    void longCommitRefused();
    void typingStopsNearTheTallest();
    void sizeShownSmaller_data();
    void sizeShownSmaller();

private:
    parvenor::RichEdit *memo() const { return form->MemoText; }
    void typeSize(const QString &size);
    qint64 pasteAndWait(const QString &expected);
    void checkLaidOut();

    TForm1 *form = nullptr;
    MessageBoxWatcher *boxes = nullptr;
};

void TestEditorLimits::init()
{
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    boxes = new MessageBoxWatcher;
}

void TestEditorLimits::cleanup()
{
    delete boxes;
    delete form;
}

// Typed into the size box key by key, as a user does.
void TestEditorLimits::typeSize(const QString &size)
{
    QLineEdit *edit = form->EditFontSize->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, size);
    QCOMPARE(boxes->texts(), QStringList());
}

// Ctrl+V in the editor; the time until the text is laid out and drawn, or
// until the message is up (the bound if it never comes).
qint64 TestEditorLimits::pasteAndWait(const QString &expected)
{
    QElapsedTimer timer;
    qint64 shown = -1;
    boxes->inspect = [&](QMessageBox *) { shown = timer.elapsed(); };
    timer.start();
    QTest::keyClick(memo(), Qt::Key_V, Qt::ControlModifier);
    if (expected.isEmpty()) {
        QCoreApplication::processEvents();
        memo()->document()->documentLayout()->documentSize();
        const qint64 elapsed = timer.elapsed();
        QTest::qWait(20);
        boxes->inspect = nullptr;
        return elapsed;
    }
    const bool up = QTest::qWaitFor([&shown] { return shown >= 0; }, int(bound));
    boxes->inspect = nullptr;
    return up ? shown : bound;
}

// Laid out, and no taller than the editor lets it become (within what its
// estimate may miss).
void TestEditorLimits::checkLaidOut()
{
    const QTextDocument *document = memo()->document();
    const qreal height = document->documentLayout()->documentSize().height();
    QVERIFY2(height > 0 && height < 2 * parvenor::RichEdit::maxTextHeight, qPrintable(QString::number(height)));
    QCOMPARE(memo()->lines().size(), laidOutLines(document));
}

void TestEditorLimits::paste_data()
{
    QTest::addColumn<QString>("size");     // typed into the size box
    QTest::addColumn<QString>("unit");     // what the pasted text repeats
    QTest::addColumn<qint64>("units");     // how much of it (see makeText)
    QTest::addColumn<Made>("made");
    QTest::addColumn<qint64>("before");    // one-character lines in the editor before, the paste after them
    QTest::addColumn<QString>("expected"); // the message, none when taken

    const QString han = QStringLiteral("中");
    const QString line = QStringLiteral("中\n");
    const QString fortyWide = QString(40, QChar(0x4e2d)) + u'\n';
    const QString mixed = QStringLiteral("中国人民万岁，全世界人民大团结万岁！ The quick brown fox 0123456789.\n");
    const QString emoji = QStringLiteral("😀");
    QTest::newRow("size 1000, 6,000 ideographs") << "1000" << han << 6000LL << Made::Repeated << 0LL << tooTall;
    QTest::newRow("size 1000, 200 ideographs") << "1000" << han << 200LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 500, 100 ideographs") << "500" << han << 100LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 80, 300,000 ideographs") << "80" << han << 300000LL << Made::Repeated << 0LL << tooTall;
    QTest::newRow("size 80, 20,000 ideographs") << "80" << han << 20000LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 10, 50 MiB of mixed lines") << "10" << mixed << 50LL << Made::Utf8Mebibytes << 0LL << tooMuch;
    QTest::newRow("size 1, 50 MiB of mixed lines") << "1" << mixed << 50LL << Made::Utf8Mebibytes << 0LL << tooMuch;
    QTest::newRow("size 10, 10 MiB of mixed lines") << "10" << mixed << 10LL << Made::Utf8Mebibytes << 0LL << tooMuch;
    QTest::newRow("size 10, 500,000 one-character lines") << "10" << line << 1000000LL << Made::Repeated << 0LL << tooMuch;
    QTest::newRow("size 10, 70,000 one-character lines") << "10" << line << 140000LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 10, 1,000,000 ideographs in lines of 40") << "10" << fortyWide << 1000000LL << Made::Repeated
                                                                  << 0LL << QString();
    QTest::newRow("size 10, 2,000,000 ideographs in one line") << "10" << han << 2000000LL << Made::Repeated << 0LL
                                                               << tooTall;
    QTest::newRow("size 1, 2,500,000 ideographs") << "1" << han << 2500000LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 1, 3,000,000 ideographs") << "1" << han << 3000000LL << Made::Repeated << 0LL << tooMuch;
    QTest::newRow("size 10, 4,000 emoji") << "10" << emoji << 8000LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 10, 6,000 emoji") << "10" << emoji << 12000LL << Made::Repeated << 0LL << tooMuch;
    QTest::newRow("size 10, 10,000 different ideographs") << "10" << QString() << 10000LL << Made::Distinct << 0LL
                                                          << QString();
    QTest::newRow("size 10, 20,000 different ideographs") << "10" << QString() << 20000LL << Made::Distinct << 0LL
                                                          << tooMuch;
    QTest::newRow("size 10, 10,000 lines as HTML") << "10" << mixed << 10000LL * mixed.size() << Made::AsHtml << 0LL
                                                   << QString();
    QTest::newRow("size 10, 300,000 lines as HTML") << "10" << line << 600000LL << Made::AsHtml << 0LL << tooMuch;
    QTest::newRow("size 10, 30,000 lines alone") << "10" << line << 60000LL << Made::Repeated << 0LL << QString();
    QTest::newRow("size 10, 30,000 lines after 60,000") << "10" << line << 60000LL << Made::Repeated << 60000LL
                                                        << tooMuch;
}

void TestEditorLimits::paste()
{
    QFETCH(QString, size);
    QFETCH(QString, unit);
    QFETCH(qint64, units);
    QFETCH(Made, made);
    QFETCH(qint64, before);
    QFETCH(QString, expected);

    typeSize(size);
    QString text = makeText(unit, units, made);
    if (made == Made::AsHtml) {
        QTextDocument source;
        source.setPlainText(text);
        auto *mime = new QMimeData;
        mime->setHtml(source.toHtml());
        mime->setText(text);
        // What the editor would hold; read back only where it takes the text,
        // as the reading is slow for a long text under the sanitizers.
        if (expected.isEmpty())
            text = QTextDocumentFragment::fromHtml(mime->html()).toPlainText();
        QGuiApplication::clipboard()->setMimeData(mime);
    } else {
        QGuiApplication::clipboard()->setText(text);
    }
    memo()->setFocus();
    if (before > 0) {
        memo()->setPlainText(QStringLiteral("中\n").repeated(before));
        memo()->moveCursor(QTextCursor::End);
    } else {
        QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
    }
    const QString previous = memo()->toPlainText();

    const qint64 elapsed = pasteAndWait(expected);
    qInfo("%s in %lld ms", expected.isEmpty() ? "taken and laid out" : "refused", elapsed);
    QVERIFY2(elapsed < bound, qPrintable(QString("%1 ms").arg(elapsed)));
    if (expected.isEmpty()) {
        QCOMPARE(boxes->texts(), QStringList());
        QCOMPARE(memo()->toPlainText(), text);
        checkLaidOut();
    } else {
        QCOMPARE(boxes->texts(), QStringList{expected});
        QCOMPARE(boxes->shown[0].title, QStringLiteral("Parvenor"));
        QCOMPARE(boxes->shown[0].icon, QMessageBox::NoIcon);
        QCOMPARE(memo()->toPlainText(), previous);
    }
}

// A dropped text is refused as a paste is; while it is dragged over the
// editor, its text is not read.
void TestEditorLimits::dropRefusedAndDragNotRead()
{
    class CountingMime : public QMimeData
    {
    public:
        mutable int reads = 0;

    protected:
        QVariant retrieveData(const QString &type, QMetaType as) const override
        {
            reads += type == QLatin1String("text/plain");
            return QMimeData::retrieveData(type, as);
        }
    };
    typeSize("1000");
    const QString previous = memo()->toPlainText();
    CountingMime mime;
    mime.setText(QString(6000, QChar(0x4e2d)));
    const QPoint at = memo()->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(memo()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    for (int i = 0; i < 20; ++i) {
        QDragMoveEvent move(at + QPoint(i, 0), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(memo()->viewport(), &move);
        QVERIFY(move.isAccepted());
    }
    QCOMPARE(mime.reads, 0);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(memo()->viewport(), &drop);
    QTRY_COMPARE(boxes->texts(), QStringList{tooTall});
    QCOMPARE(memo()->toPlainText(), previous);

    mime.setText(QStringLiteral("人民"));
    QDropEvent small(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(memo()->viewport(), &small);
    QVERIFY(memo()->toPlainText().contains(QStringLiteral("人民")));
    QCOMPARE(boxes->texts(), QStringList{tooTall});
}

// An input method's long commit is checked as a paste; what it is composing
// stays.
void TestEditorLimits::longCommitRefused()
{
    typeSize("1000");
    memo()->setFocus();
    memo()->moveCursor(QTextCursor::End);
    const QString previous = memo()->toPlainText();
    QInputMethodEvent commit(QStringLiteral("zhong"), {});
    commit.setCommitString(QString(6000, QChar(0x4e2d)));
    QCoreApplication::sendEvent(memo(), &commit);
    QTRY_COMPARE(boxes->texts(), QStringList{tooTall});
    QCOMPARE(memo()->toPlainText(), previous);
    QCOMPARE(memo()->textCursor().block().layout()->preeditAreaText(), QStringLiteral("zhong"));

    QInputMethodEvent word;
    word.setCommitString(QStringLiteral("中国"));
    QCoreApplication::sendEvent(memo(), &word);
    QCOMPARE(memo()->toPlainText(), previous + QStringLiteral("中国"));
}

// Within two lines of the tallest text the editor lays out, keys that type
// do nothing; the others, shortcuts among them, work, and so does typing
// over a selection or once the text is shorter.
void TestEditorLimits::typingStopsNearTheTallest()
{
    typeSize("750"); // 1000 pixels
    QCOMPARE(memo()->font().pixelSize(), 1000);
    memo()->setPlainText(QStringLiteral("中\n").repeated(1000));
    const QTextDocument *document = memo()->document();
    const qreal line = (document->documentLayout()->documentSize().height() - 2 * document->documentMargin()) / 1001;
    const qint64 lines = qint64((parvenor::RichEdit::maxTextHeight - 2 * document->documentMargin()) / line) - 2;
    memo()->setPlainText(QStringLiteral("中\n").repeated(lines - 1) + QStringLiteral("中"));
    QCOMPARE(memo()->font().pixelSize(), 1000);
    const QString full = memo()->toPlainText();
    memo()->setFocus();
    memo()->moveCursor(QTextCursor::End);

    QElapsedTimer timer;
    timer.start();
    QTest::keyClicks(memo(), "ab");
    QTest::keyClick(memo(), Qt::Key_Return);
    QTest::keyClick(memo(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::sendKeyEvent(QTest::Click, memo(), Qt::Key_unknown, QStringLiteral("国"), Qt::NoModifier);
    qInfo("five keys refused in %lld ms", timer.elapsed());
    QCOMPARE(memo()->toPlainText(), full);

    QTest::keyClick(memo(), Qt::Key_Backspace);
    QCOMPARE(memo()->toPlainText(), full.chopped(1));
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo()->toPlainText(), full);
    QTest::keyClick(memo(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo()->textCursor().position(), 0);
    QTest::keyClick(memo(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(memo(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("中"));
    QTest::keyClicks(memo(), "x"); // over the selection
    QCOMPARE(memo()->toPlainText(), QStringLiteral("x") + full.sliced(1));

    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(memo(), Qt::Key_Backspace);
    QTest::keyClicks(memo(), "a");
    QVERIFY(memo()->toPlainText().endsWith(u'a'));
    QCOMPARE(boxes->texts(), QStringList());
}

// A size at which the text would pass the tallest the editor lays out is
// shown at about the largest that fits; the editor's font keeps the size asked for,
// which the picture takes. An undo that brings such a text back does the
// same; once the text is gone, the size is shown again.
void TestEditorLimits::sizeShownSmaller_data()
{
    QTest::addColumn<bool>("byUndo");
    QTest::newRow("size changed") << false;
    QTest::newRow("text brought back by undo") << true;
}

void TestEditorLimits::sizeShownSmaller()
{
    QFETCH(bool, byUndo);
    typeSize("10");
    QGuiApplication::clipboard()->setText(QString(200000, QChar(0x4e2d)));
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pasteAndWait(QString()) < bound, true);
    QCOMPARE(memo()->text().size(), 200000);
    if (byUndo) {
        QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo(), Qt::Key_Delete);
    }

    QElapsedTimer timer;
    timer.start();
    typeSize("1000");
    qint64 elapsed = timer.elapsed();
    if (byUndo) {
        QCOMPARE(memo()->font().pixelSize(), 1000);
        memo()->setFocus();
        timer.restart();
        QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
        elapsed = timer.elapsed();
        QCOMPARE(memo()->text().size(), 200000);
    }
    const qreal height = memo()->document()->documentLayout()->documentSize().height();
    elapsed = std::max(elapsed, timer.elapsed());
    qInfo("shown at %d px in %lld ms, %.0f px high", memo()->font().pixelSize(), elapsed, height);
    QVERIFY2(elapsed < bound, qPrintable(QString("%1 ms").arg(elapsed)));
    QVERIFY(memo()->font().pixelSize() > 13 && memo()->font().pixelSize() < 1000);
    QVERIFY2(height < 2 * parvenor::RichEdit::maxTextHeight, qPrintable(QString::number(height)));
    QCOMPARE(memo()->textFont().height, -1333);
    QCOMPARE(memo()->textFont().size(96), 1000);
    // Shown a little smaller than the most that fits: typing goes on.
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo(), Qt::Key_Return);
    QTest::keyClicks(memo(), "ab");
    QVERIFY(memo()->toPlainText().endsWith(QStringLiteral("\nab")));

    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo(), Qt::Key_Delete);
    QCOMPARE(memo()->font().pixelSize(), 1000);
    QCOMPARE(boxes->texts(), QStringList());
}

QTEST_MAIN(TestEditorLimits)
#include "tst_editorlimits.moc"
