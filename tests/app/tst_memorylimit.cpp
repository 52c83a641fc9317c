#include "app/tform1.h"
#include "platform/memory.h"
#include "platform/qtworkarounds.h"
#include "styling/richedit.h"

#include "common/messageboxwatcher.h"
#include "common/workingfolder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <vector>
#include <sys/resource.h>

// The paste and the click under a limit of the address space (as `ulimit -v`
// sets it): whatever the limit, a paste is taken or refused with its message,
// and the click ends in a picture or in "Out of system resources.", the
// window alive and its text intact. Each case runs the
// window in a child process of its own, started from this test with the
// limit set before the child's first instruction.
class TestMemoryLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickUnderLimit_data();
    void clickUnderLimit();
    void pasteRefusedWhenMemoryIsShort();

private:
    struct Outcome
    {
        bool finished = false;
        bool crashed = false;
        int exitCode = -1;
        QString out;
        QString err;
    };
    QMap<QString, Outcome> m_outcomes;
};

namespace {

const char childSwitch[] = "--click-under-limit";

// The texts of the cases.
bool isPasted(const QString &which)
{
    return which == QLatin1String("1,000,000 characters in one line") || which == QLatin1String("emoji")
           || which == QLatin1String("the most the editor takes");
}

QString caseText(const QString &which)
{
    if (which == "one huge line")
        return QStringLiteral("中国人");
    if (which == "1,000,000 characters in one line")
        return QString(1000000, QChar(0x4e2d));
    // Near the most emoji the editor takes, some of them sequences.
    if (which == "emoji") {
        QString text;
        for (int i = 0; i < 2000; ++i) {
            text += QString::fromUcs4(i % 4 ? U"\U0001F600" : U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
            if (i % 40 == 39)
                text += u'\n';
        }
        return text;
    }
    // In full lines of the editor at size 10, ten to a paragraph: as many as
    // the largest picture holds with the window's margin and spacing.
    if (which == "the most the editor takes") {
        QString text;
        for (int i = 0; i < 2600; ++i)
            text += QString(430, QChar(0x4e00 + i % 100)) + u'\n';
        return text;
    }
    if (which == "200,000 characters")
        return QString(200000, QChar(0x4e2d));
    if (which == "500,000 lines") {
        QString text;
        text.reserve(1000000);
        for (int i = 0; i < 500000; ++i)
            text += QStringLiteral("中\n");
        return text;
    }
    // Characters of CJK Extension B among common ones: faces of their own.
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += i % 7 == 6 ? QString::fromUcs4(U"\U00020021") : QString(QChar(0x4e00 + i % 2000));
    return text;
}

// What the message boxes shown said, on one line: a message's own line
// breaks become "|".
QString seenIn(const MessageBoxWatcher &boxes)
{
    QString seen = QStringLiteral("message ") + boxes.texts().join(u'|');
    seen.replace(u'\n', u'|');
    return seen;
}

// Pastes text over the editor's whole text, as Ctrl+A and Ctrl+V do.
void pasteOver(TForm1 &form, const QString &text)
{
    form.MemoText->setFocus();
    QTest::keyClick(form.MemoText, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(form.MemoText, Qt::Key_V, Qt::ControlModifier);
    QTest::qWait(20);
}

// The child: the window, the case's text, one click; what the user saw on
// standard output. A text the editor may refuse is pasted, as a user brings
// it in, and the paste's outcome comes first.
int clickInChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    parvenor::qtworkaround::keepOnePoolThread(); // as the program does at start
    const QString which = QString::fromLocal8Bit(argv[2]);
    const QString type = QString::fromLocal8Bit(argv[3]);
    TemporaryWorkingFolder folder;
    TForm1 form;
    form.show();
    QString text = caseText(which);
    if (isPasted(which)) {
        const QString before = form.MemoText->toPlainText();
        MessageBoxWatcher boxes;
        pasteOver(form, text);
        const bool taken = boxes.texts().isEmpty();
        std::printf("paste %s\n", taken ? "taken" : qPrintable(seenIn(boxes)));
        std::fflush(stdout);
        if (!taken)
            text = before; // what the editor must still hold
    } else {
        form.MemoText->setPlainText(text);
    }
    if (which == "one huge line")
        form.EditFontSize->setEditText(QStringLiteral("5000"));
    form.ComboBoxOutPicType->setEditText(type);
    // Laid out, as on the screen before a click (the click itself takes the
    // lines, within its handler).
    form.MemoText->document()->documentLayout()->documentSize();
    MessageBoxWatcher boxes;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QTest::qWait(20);
    const QFileInfo output(QStringLiteral("temp.") + type);
    std::printf("%s\n", qPrintable(boxes.texts().isEmpty() ? QStringLiteral("picture %1").arg(output.size())
                                                           : seenIn(boxes)));
    std::printf("window %d, text intact %d\n", int(form.isVisible()), int(form.MemoText->toPlainText() == text));
    return 0;
}

const char pasteSwitch[] = "--paste-with-little-memory-left";

// The child: the window shown, then a limit 100 MB above what it has taken,
// and two pastes: 1,000,000 characters, which the memory left cannot hold,
// and 10,000, which it can. Says what each paste did.
int pasteInChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    QTest::qWait(50);
    const std::optional<qint64> taken = parvenor::addressSpaceTaken();
    if (!taken)
        return 2;
    const rlimit limit{rlim_t(*taken) + (rlim_t(100) << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 2;
    for (const int size : {1000000, 10000}) {
        const QString before = form.MemoText->toPlainText();
        const QString text(size, QChar(0x4e2d));
        MessageBoxWatcher boxes;
        pasteOver(form, text);
        const QString now = form.MemoText->toPlainText();
        std::printf("%d: %s, %s\n", size, qPrintable(boxes.texts().isEmpty() ? QStringLiteral("taken") : seenIn(boxes)),
                    now == text ? "text pasted" : now == before ? "text kept" : "text changed");
    }
    return 0;
}

} // namespace

struct Case
{
    int megabytes;
    const char *which;
    const char *type;
};

QList<Case> cases()
{
    QList<Case> all;
    const char *const texts[] = {"1,000,000 characters in one line", "the most the editor takes", "emoji",
                                 "one huge line", "200,000 characters", "500,000 lines", "extension B"};
    // Here the paste is refused and its message box painted with so little
    // address space left that the system refuses Qt's painting a thread.
    for (const char *type : {"bmp", "jpg", "png"})
        all.append({250, "the most the editor takes", type});
    for (const int megabytes : {500, 700, 900, 1000, 1536, 1900}) {
        for (const char *which : texts) {
            for (const char *type : {"bmp", "jpg", "png"})
                all.append({megabytes, which, type});
        }
    }
    return all;
}

QString nameOf(const Case &c)
{
    return QStringLiteral("%1 MB, %2, %3").arg(c.megabytes).arg(QLatin1String(c.which), QLatin1String(c.type));
}

// The children run a few at a time, each with its limit set between fork and
// exec, so that the whole child (Qt, fontconfig, the drawing threads) runs
// under it. A hang is a failure, not a question of speed: the children share
// one deadline, within the test's own time-out, so that the rows that did not
// finish are named.
void TestMemoryLimit::initTestCase()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves terabytes of address space: no limit fits it");
#endif
    const QList<Case> all = cases();
    constexpr int atATime = 4;
    const QDeadlineTimer deadline(std::chrono::seconds(250));
    for (qsizetype first = 0; first < all.size(); first += atATime) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (qsizetype i = first; i < std::min(first + atATime, all.size()); ++i) {
            const Case c = all[i];
            auto child = std::make_unique<QProcess>();
            child->setProgram(QCoreApplication::applicationFilePath());
            child->setArguments({QString::fromLatin1(childSwitch), QLatin1String(c.which), QLatin1String(c.type)});
            const int megabytes = c.megabytes;
            child->setChildProcessModifier([megabytes] {
                const rlimit limit{rlim_t(megabytes) << 20, rlim_t(megabytes) << 20};
                ::setrlimit(RLIMIT_AS, &limit);
            });
            child->start();
            children.push_back(std::move(child));
        }
        for (qsizetype i = 0; i < qsizetype(children.size()); ++i) {
            QProcess &child = *children[size_t(i)];
            Outcome outcome;
            outcome.finished = child.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)));
            if (!outcome.finished)
                child.kill();
            outcome.crashed = child.exitStatus() != QProcess::NormalExit;
            outcome.exitCode = child.exitCode();
            outcome.out = QString::fromUtf8(child.readAllStandardOutput());
            outcome.err = QString::fromUtf8(child.readAllStandardError()).right(2000);
            m_outcomes.insert(nameOf(all[first + i]), outcome);
        }
    }
}

void TestMemoryLimit::clickUnderLimit_data()
{
    QTest::addColumn<QString>("type");
    for (const Case &c : cases())
        QTest::newRow(qPrintable(nameOf(c))) << QString::fromLatin1(c.type);
}

void TestMemoryLimit::clickUnderLimit()
{
    QFETCH(QString, type);
    const Outcome outcome = m_outcomes.value(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY2(outcome.finished, "the child did not finish");
    QVERIFY2(!outcome.crashed, qPrintable("it crashed: " + outcome.err));
    QCOMPARE(outcome.exitCode, 0);
    QStringList lines = outcome.out.split(u'\n');
    // A paste is taken, or refused with its message and the text kept.
    QString paste;
    if (lines.value(0).startsWith(QLatin1String("paste ")))
        paste = lines.takeFirst();
    QVERIFY2(paste.isEmpty() || paste == QLatin1String("paste taken") || paste.startsWith(QLatin1String("paste message ")),
             qPrintable(paste));
    const QString result = lines.value(0);
    const bool picture = result.startsWith(QLatin1String("picture "));
    const bool refused = result == QLatin1String("message Out of system resources.");
    // A picture taller than JPEG can hold keeps its bitmap, as without a limit.
    const bool tooTallForJpeg = type == "jpg" && result.startsWith(QLatin1String("message JPEG error #41."));
    QVERIFY2(picture || refused || tooTallForJpeg, qPrintable(outcome.out));
    QCOMPARE(lines.value(1), QStringLiteral("window 1, text intact 1"));
    if (!paste.isEmpty())
        qInfo("%s", qPrintable(paste));
    qInfo("%s", qPrintable(result));
}

// Under a limit that leaves less than the paste would take, the editor
// refuses it with its message and keeps its text; a smaller paste is taken.
void TestMemoryLimit::pasteRefusedWhenMemoryIsShort()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(pasteSwitch)});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
             QStringLiteral("1000000: message 内存不足，容纳不下粘贴的文本，文本框保持原样., text kept\n"
                            "10000: taken, text pasted\n"));
}

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], pasteSwitch) == 0)
        return pasteInChild(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], childSwitch) == 0)
        return clickInChild(argc, argv);
    QApplication app(argc, argv);
    TestMemoryLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_memorylimit.moc"
