#include "app/tform1.h"
#include "styling/richedit.h"

#include "common/messageboxwatcher.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

// Stands in for an input method such as ibus with pinyin: it composes text in
// the focused box, then commits it there. Like ibus, it commits what it is
// still composing when the focus leaves the box (at most a few times, so that
// a box that takes the focus at each commit cannot keep it going for ever).
class ComposingInputMethod : public QObject
{
public:
    ComposingInputMethod()
    {
        connect(qApp, &QGuiApplication::focusObjectChanged, this, &ComposingInputMethod::focusMoved);
        m_target = QGuiApplication::focusObject();
    }

    int commits = 0;

    void compose(const QString &text)
    {
        m_composing = text;
        const QList<QInputMethodEvent::Attribute> cursor = {
            {QInputMethodEvent::Cursor, int(text.size()), 1, QVariant()}};
        QInputMethodEvent preedit(text, cursor);
        QCoreApplication::sendEvent(m_target, &preedit);
    }

    void commit(const QString &text)
    {
        m_composing = text;
        commitTo(m_target);
    }

private:
    void focusMoved(QObject *now)
    {
        QObject *left = m_target;
        m_target = now;
        if (!m_composing.isEmpty() && left && commits < 20)
            commitTo(left);
    }

    // The composed text is done with only once the commit has been delivered.
    void commitTo(QObject *target)
    {
        ++commits;
        QInputMethodEvent event;
        event.setCommitString(m_composing);
        QCoreApplication::sendEvent(target, &event);
        m_composing.clear();
    }

    QPointer<QObject> m_target;
    QString m_composing;
};

// Chinese typed through an input method into each box of the window.
class TestInputMethods : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void composeThenCommit_data();
    void composeThenCommit();

private:
    TForm1 *form = nullptr;
    MessageBoxWatcher *boxes = nullptr;
};

void TestInputMethods::init()
{
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    boxes = new MessageBoxWatcher;
}

void TestInputMethods::cleanup()
{
    delete boxes;
    delete form;
}

static QString textOf(QWidget *control)
{
    if (auto *box = qobject_cast<QComboBox *>(control))
        return box->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text();
    return static_cast<parvenor::RichEdit *>(control)->toPlainText();
}

void TestInputMethods::composeThenCommit_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before"); // the box's text, the cursor at its end
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("composed");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("applied"); // how often the editor's font is applied
    QTest::addColumn<QString>("message");

    QTest::newRow("editor") << "MemoText" << "中国人民万岁\n" << false << "zhong" << "中"
                            << "中国人民万岁\n中" << 0 << "";
    QTest::newRow("font box") << "ComboBoxFont" << "宋体" << true << "heiti" << "黑体" << "黑体" << 1 << "";
    QTest::newRow("size box after 20") << "EditFontSize" << "20" << false << "shi" << "是" << "20是" << 0
                                        << "'20是' is not a valid integer value.";
    QTest::newRow("size box, all selected") << "EditFontSize" << "10" << true << "s" << "是" << "是" << 0
                                            << "'是' is not a valid integer value.";
    QTest::newRow("size box, a digit committed") << "EditFontSize" << "2" << false << "wu" << "5" << "25" << 1 << "";
    QTest::newRow("margin") << "EditBianJu" << "10" << true << "shi" << "是" << "是" << 0 << "";
    QTest::newRow("spacing") << "EdithangJu" << "4" << false << "shi" << "十" << "4十" << 0 << "";
    QTest::newRow("output type") << "ComboBoxOutPicType" << "bmp" << true << "tu" << "图" << "图" << 0 << "";
    QTest::newRow("version") << "EditVer" << "1.0" << false << "ban" << "版" << "1.0版" << 0 << "";
}

void TestInputMethods::composeThenCommit()
{
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(bool, selectAll);
    QFETCH(QString, composed);
    QFETCH(QString, committed);
    QFETCH(QString, after);
    QFETCH(int, applied);
    QFETCH(QString, message);

    QWidget *control = form->findChild<QWidget *>(box);
    QVERIFY(control);
    if (!control->isVisibleTo(form))
        form->PageControl1->setCurrentIndex(1);
    auto *combo = qobject_cast<QComboBox *>(control);
    QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(control);
    if (edit) {
        edit->setText(before);
        if (selectAll)
            edit->selectAll();
    } else {
        form->MemoText->setPlainText(before);
        form->MemoText->moveCursor(QTextCursor::End);
    }
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    const QString fontName = form->MemoText->textFont().name;
    QSignalSpy fontApplied(form->MemoText, &parvenor::RichEdit::fontApplied);
    ComposingInputMethod input;

    // Composing changes nothing that the handlers see.
    input.compose(composed);
    QTest::qWait(20);
    QCOMPARE(fontApplied.count(), 0);
    QCOMPARE(boxes->texts(), QStringList());
    QCOMPARE(form->MemoText->textFont().name, fontName);

    // The commit reaches the handler once its event has been delivered.
    input.commit(committed);
    QCOMPARE(fontApplied.count(), 0);
    QCOMPARE(boxes->texts(), QStringList());
    QTest::qWait(50);
    QCOMPARE(textOf(control), after);
    QCOMPARE(fontApplied.count(), applied);
    QCOMPARE(boxes->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(input.commits, 1);
    if (box == QLatin1String("ComboBoxFont"))
        QCOMPARE(form->MemoText->textFont().name, committed);
    if (box == QLatin1String("EditFontSize") && message.isEmpty())
        QCOMPARE(form->MemoText->textFont().size(96), after.toLongLong());
    QVERIFY(form->isVisible());
}

QTEST_MAIN(TestInputMethods)
#include "tst_inputmethods.moc"
