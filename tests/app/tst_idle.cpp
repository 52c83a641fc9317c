#include "app/tform1.h"

#include "styling/richedit.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include <sys/resource.h>

namespace {

// The processor time the test process has used so far, in seconds.
double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a share of one core the process uses while the event loop runs idle
// for the given time.
double idleShare(int milliseconds)
{
    const double before = processorSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(milliseconds);
    return (processorSeconds() - before) / (double(clock.nsecsElapsed()) / 1e9);
}

} // namespace

// A window left alone uses next to no processor, whatever the editor holds.
class TestIdle : public QObject
{
    Q_OBJECT

private slots:
    void idleWindow_data();
    void idleWindow();
};

void TestIdle::idleWindow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focused");
    const QString line(1000000, QChar(u'中'));
    QString paragraphs;
    while (paragraphs.size() < 200000)
        paragraphs += QStringLiteral("中文的一段话，有标点和 Latin words 123。\n");
    QTest::newRow("one long line, focused") << line << true;
    QTest::newRow("one long line, not focused") << line << false;
    QTest::newRow("paragraphs, focused") << paragraphs << true;
    QTest::newRow("paragraphs, not focused") << paragraphs << false;
    QTest::newRow("a few characters, focused") << QStringLiteral("中文") << true;
}

void TestIdle::idleWindow()
{
    QFETCH(QString, text);
    QFETCH(bool, focused);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.MemoText->setPlainText(text);
    QWidget *const focus = focused ? static_cast<QWidget *>(form.MemoText) : static_cast<QWidget *>(form.Button1);
    focus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focus);
    QTest::qWait(1500); // laying out, highlighting and the first blinks
    const double share = idleShare(4000);
    QVERIFY2(share < 0.01, qPrintable(QStringLiteral("%1 % of a core").arg(share * 100, 0, 'f', 1)));
}

QTEST_MAIN(TestIdle)
#include "tst_idle.moc"
