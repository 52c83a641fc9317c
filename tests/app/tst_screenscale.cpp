/*
 * Checks that pictures come out byte for byte the same at several screen scales. The executable
 * plays two parts: started plainly it runs the comparing tests, and these start it again with an
 * environment variable set, which makes it draw pictures instead. The child saves them in its
 * working folder, a temporary one, from which the parent reads them into a map of names and
 * contents. The map for scale 1 is filled first and each later row is compared with it. A process
 * per scale is needed because Qt reads these settings when the application object is built.
 */
#include "app/tform1.h"

#include "common/workingfolder.h"
#include "styling/richedit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only whether it is set counts; main() does not look at the value.
constexpr char childVariable[] = "PARVENOR_SCALE_CHILD";

// Chinese at small sizes, where hinting moves the most pixels, with Latin
// and digits, in the three styles that change the face.
const QString sample = QStringLiteral("中华人民共和国，汉字的笔画与横竖。\nHinting 0123456789 gjpqy\n宋体 字号 10");

} // namespace

// Runs in a child process, whose screen scale the parent chose: makes the
// picture of the sample in the working folder, in each of the formats.
class ScaledWindow : public QObject
{
    Q_OBJECT

private slots:
    void makePictures_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<int>("style"); // 0 plain, 1 bold, 2 italic
        QTest::addColumn<int>("copies"); // of the sample: many lines are drawn by several threads
        QTest::newRow("bmp 10") << "bmp" << "10" << 0 << 1;
        QTest::newRow("png 9 bold") << "png" << "9" << 1 << 1;
        QTest::newRow("jpg 12 italic") << "jpg" << "12" << 2 << 1;
        // The file name leaves out the number of copies, so the size must differ from the first
        // row's: bmp-11-0.bmp beside bmp-10-0.bmp, since rename does not replace an existing file.
        QTest::newRow("bmp 10, many lines") << "bmp" << "11" << 0 << 400;
    }
    void makePictures()
    {
        QFETCH(QString, type);
        QFETCH(QString, size);
        QFETCH(int, style);
        QFETCH(int, copies);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList text;
        for (int i = 0; i < copies; ++i)
            text.append(sample);
        form.MemoText->setPlainText(text.join(u'\n'));
        form.EditFontSize->setEditText(size);
        form.EditFontSizeChange();
        if (style == 1)
            form.Button4Click();
        else if (style == 2)
            form.Button5Click();
        form.ComboBoxOutPicType->setEditText(type);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        const QString made = QStringLiteral("temp.") + type;
        QVERIFY(QFileInfo(made).size() > 0);
        // Frees the temp name for the next row and gives the parent its key: temp.png at size 9,
        // bold, becomes png-9-1.png.
        QVERIFY(QFile::rename(made, QStringLiteral("%1-%2-%3.%4").arg(type, size).arg(style).arg(type)));
    }
};

// The picture is the same at every scale of the screen.
class TestScreenScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureDoesNotDependOnScale_data();
    void pictureDoesNotDependOnScale();

private:
    // The pictures a child made at the given scale, by file name.
    QMap<QString, QByteArray> picturesAt(const QStringList &environment);

    QMap<QString, QByteArray> m_unscaled;
};

QMap<QString, QByteArray> TestScreenScale::picturesAt(const QStringList &environment)
{
    QTemporaryDir work;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    // Settings inherited from the desktop go first, so that only the given entries decide the
    // scale.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        variables.remove(QString::fromLatin1(name));
    for (const QString &entry : environment)
        variables.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    QProcess child;
    child.setProcessEnvironment(variables);
    child.setWorkingDirectory(work.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    // No arguments are passed on: a test name chosen for the parent does not exist in the child.
    child.start(QCoreApplication::applicationFilePath(), {});
    QMap<QString, QByteArray> pictures;
    // The exit code is the number of failed tests. On failure or after two minutes the child's
    // output is shown and the map stays empty, which the callers' comparisons reject.
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        qWarning("%s", child.readAll().constData());
        return pictures;
    }
    const QDir folder(work.path());
    for (const QString &name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            pictures.insert(name, file.readAll());
    }
    return pictures;
}

void TestScreenScale::initTestCase()
{
    m_unscaled = picturesAt({QStringLiteral("QT_SCALE_FACTOR=1")});
    // One file for each row of makePictures_data(), so a new row there changes this number.
    QCOMPARE(m_unscaled.size(), 4);
}

void TestScreenScale::pictureDoesNotDependOnScale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("1.5") << QStringList{"QT_SCALE_FACTOR=1.5"};
    QTest::newRow("2") << QStringList{"QT_SCALE_FACTOR=2"};
    QTest::newRow("1.25, not rounded")
        << QStringList{"QT_SCALE_FACTOR=1.25", "QT_SCALE_FACTOR_ROUNDING_POLICY=PassThrough"};
    QTest::newRow("per screen 2") << QStringList{"QT_SCREEN_SCALE_FACTORS=2"};
}

void TestScreenScale::pictureDoesNotDependOnScale()
{
    QFETCH(QStringList, environment);
    const QMap<QString, QByteArray> scaled = picturesAt(environment);
    // Compared first, so that a missing picture is told apart from a different one.
    QCOMPARE(scaled.keys(), m_unscaled.keys());
    for (auto picture = m_unscaled.cbegin(); picture != m_unscaled.cend(); ++picture)
        QVERIFY2(scaled.value(picture.key()) == picture.value(), qPrintable(picture.key()));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(childVariable)) {
        ScaledWindow test;
        return QTest::qExec(&test, argc, argv);
    }
    TestScreenScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenscale.moc"
