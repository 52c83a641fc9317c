#include "app/identity.h"
#include "app/tform1.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtTest>

// How the desktop knows the program: the desktop entry it is grouped with and
// the icon it shows.
class TestIdentity : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesMatchTheDesktopEntry();
    void iconOffersEverySize_data();
    void iconOffersEverySize();

private:
    QString entryValue(const QString &key) const;
    QByteArray m_entry;
};

void TestIdentity::initTestCase()
{
    parvenor::setDesktopIdentity();
    QFile entry(QStringLiteral(PARVENOR_SOURCE_DIR "/packaging/") + parvenor::desktopFileName()
                + QStringLiteral(".desktop"));
    QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
    m_entry = entry.readAll();
}

QString TestIdentity::entryValue(const QString &key) const
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(m_entry)).captured(1).trimmed();
}

// The Wayland app id is the entry's name; Qt's X11 window class is the
// application's name, which must be the entry's StartupWMClass.
void TestIdentity::namesMatchTheDesktopEntry()
{
    QCOMPARE(QGuiApplication::desktopFileName(), parvenor::desktopFileName());
    QCOMPARE(QGuiApplication::applicationName(), entryValue(QStringLiteral("StartupWMClass")));
    QCOMPARE(entryValue(QStringLiteral("Icon")), parvenor::desktopFileName());
}

void TestIdentity::iconOffersEverySize_data()
{
    QTest::addColumn<bool>("window"); // else the application's icon
    QTest::newRow("window") << true;
    QTest::newRow("application") << false;
}

void TestIdentity::iconOffersEverySize()
{
    QFETCH(bool, window);
    TForm1 form;
    const QIcon icon = window ? form.windowIcon() : QGuiApplication::windowIcon();
    const QList<QSize> sizes = {{16, 16}, {32, 32}, {48, 48}, {128, 128}, {256, 256}};
    QCOMPARE(icon.availableSizes(), sizes);
    for (const QSize &size : sizes) {
        const QImage picture = icon.pixmap(size).toImage();
        QCOMPARE(picture.size(), size);
        QVERIFY(picture.hasAlphaChannel());
        QCOMPARE(picture.pixel(0, 0) >> 24, 0u); // a transparent corner
    }
    // The 16-pixel picture is the one the window has always had.
    const QImage small(QStringLiteral(":/parvenor.png"));
    QCOMPARE(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(small.format()), small);
}

QTEST_MAIN(TestIdentity)
#include "tst_identity.moc"
