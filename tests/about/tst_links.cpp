/*
 * Checks how link addresses are put together and handed to the desktop, and how the page that
 * shows them is laid out, without the main window. The address functions are called directly on
 * tables of data. The page is built afresh in a local AboutPage for each run of a test, so no
 * state passes from row to row. Expected addresses start from baseAddress(), so the tests pin how
 * an address is composed, not which host it names.
 */
#include "about/aboutpage.h"
#include "about/links.h"
#include "platform/fontmapping.h"
#include "widgets/clicklabel.h"

#include "urlcatcher.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QtTest>

using parvenor::Site;

// The data columns and QFETCH carry a Site inside Qt's meta-type system, which has to know the
// type.
Q_DECLARE_METATYPE(parvenor::Site)

class TestLinks : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in "_data" first, to fill the table for the slot of the same
    // name; it is not a test itself.
    void baseAddresses_data();
    void baseAddresses();
    void addresses_data();
    void addresses();
    void openLinkHandsOverTheAddress_data();
    void openLinkHandsOverTheAddress();

    void pageControls_data();
    void pageControls();
    void linkLabelsLook_data();
    void linkLabelsLook();
    void linkLabelsClick();
    void homeLabelShowsTheLinkedAddress();
};

void TestLinks::baseAddresses_data()
{
    QTest::addColumn<Site>("site");
    QTest::newRow("home") << Site::Home;
    QTest::newRow("recommended 2") << Site::Recommended2;
    QTest::newRow("recommended 3") << Site::Recommended3;
}

// A site's root: "http://", a host, "/" and nothing after it.
void TestLinks::baseAddresses()
{
    QFETCH(Site, site);
    const QString base = parvenor::baseAddress(site);
    // Strict parsing repairs nothing: a stray blank makes the URL invalid here, where tolerant
    // parsing would encode it.
    const QUrl url(base, QUrl::StrictMode);
    QVERIFY2(url.isValid(), qPrintable(base));
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QVERIFY(!url.host().isEmpty());
    // The slash must end the address, because linkAddress() is expected to put "?qq=" straight
    // after it.
    QCOMPARE(url.path(), QStringLiteral("/"));
    QVERIFY(!url.hasQuery());
    QCOMPARE(url.toString(), base);
    // pageControls compares the labels with this same function, so an empty caption would pass
    // there.
    QVERIFY(!parvenor::recommendationCaption(site).isEmpty());
}

void TestLinks::addresses_data()
{
    QTest::addColumn<Site>("site");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("address");

    const QString home = parvenor::baseAddress(Site::Home);
    // The version follows "Parvenor" with no separator between them.
    QTest::newRow("default") << Site::Home << "1.0.20100128"
                             << home + "?qq=Parvenor1.0.20100128";
    QTest::newRow("empty") << Site::Home << "" << home + "?qq=Parvenor";
    QTest::newRow("blank and Chinese kept as typed")
        << Site::Home << " 1.0 版" << home + "?qq=Parvenor 1.0 版";
    // "%2+" is no valid escape and "&" would start another parameter, yet both are expected back
    // unencoded.
    QTest::newRow("percent and plus kept as typed")
        << Site::Home << "1%2+3&a=b" << home + "?qq=Parvenor1%2+3&a=b";
    QTest::newRow("recommended 2") << Site::Recommended2 << "1.0.20100128"
                                   << parvenor::baseAddress(Site::Recommended2) + "?qq=Parvenor1.0.20100128";
    QTest::newRow("recommended 3") << Site::Recommended3 << "1.0.20100128"
                                   << parvenor::baseAddress(Site::Recommended3) + "?qq=Parvenor1.0.20100128";
}

void TestLinks::addresses()
{
    QFETCH(Site, site);
    QFETCH(QString, version);
    QFETCH(QString, address);
    QCOMPARE(parvenor::linkAddress(site, version), address);
}

void TestLinks::openLinkHandsOverTheAddress_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("default") << "1.0.20100128";
    QTest::newRow("empty") << "";
    QTest::newRow("blank and Chinese") << "1.0 版";
}

// What reaches the desktop reads back as exactly the address built: neither
// refused nor rewritten.
void TestLinks::openLinkHandsOverTheAddress()
{
    QFETCH(QString, version);
    // Must exist before openLink() runs: the constructor registers the http handler and the
    // destructor removes it when the row ends.
    UrlCatcher browser;
    QWidget owner;
    parvenor::openLink(&owner, Site::Recommended3, version);
    // A failed comparison leaves the function, so opened[0] below is read only when there is an
    // entry.
    QCOMPARE(browser.opened.size(), 1);
    QVERIFY(browser.opened[0].isValid());
    // toString() gives the readable form, where a blank and "版" appear as typed even if the URL
    // holds them percent-encoded.
    QCOMPARE(browser.opened[0].toString(), parvenor::linkAddress(Site::Recommended3, version));
}

// The About page built into a group box of the window's size, with the
// version box the window puts there first.
struct AboutPage
{
    AboutPage()
    {
        groupBox2.setObjectName(QStringLiteral("GroupBox2"));
        groupBox2.setGeometry(0, 0, 574, 267);
        editVer->setObjectName(QStringLiteral("EditVer"));
        editVer->setGeometry(120, 92, 97, 20);
        // EditVer is already a child by now, so the labels, though made later, have to be moved
        // beneath it to pass the stacking check in pageControls.
        parvenor::buildAboutPage(&groupBox2);
    }
    // Searches nested children too, so labels inside GroupBox3 are found from here. Null if the
    // name is absent or the type does not fit.
    template<typename T = QWidget>
    T *control(const QString &name) { return groupBox2.findChild<T *>(name); }

    // Declared before editVer, whose initializer takes its address as parent. The group box then
    // owns the line edit and deletes it.
    QGroupBox groupBox2;
    QLineEdit *editVer = new QLineEdit(QStringLiteral("1.0.20100128"), &groupBox2);
};

void TestLinks::pageControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    const auto row = [](const char *name, const char *cls, const char *parent, QRect geometry,
                        const QString &caption) {
        QTest::newRow(name) << name << cls << parent << geometry << caption;
    };
    // Labels size themselves to their captions: width and height -1.
    row("Label3", "QLabel", "GroupBox2", {56, 72, -1, -1}, "软件名称:");
    row("Label7", "QLabel", "GroupBox2", {120, 72, -1, -1}, "Parvenor");
    // The trailing blanks belong to the caption; the window's test expects this label to overlap
    // EditVer.
    row("Label4", "QLabel", "GroupBox2", {56, 96, -1, -1}, "软件版本:      ");
    row("Label5", "QLabel", "GroupBox2", {56, 120, -1, -1}, "官方网站:");
    row("Label6", "parvenor::ClickLabel", "GroupBox2", {120, 120, -1, -1},
        parvenor::baseAddress(Site::Home));
    row("Label8", "QLabel", "GroupBox2", {56, 144, -1, -1}, "软件性质:");
    row("Label9", "QLabel", "GroupBox2", {120, 144, -1, -1}, "免费无限制");
    row("Label10", "QLabel", "GroupBox2", {56, 168, -1, -1},
        "联系我们:  " + parvenor::contactAddress());
    row("GroupBox3", "QGroupBox", "GroupBox2", {264, 70, 289, 113}, "公益推荐");
    // Positions are relative to the parent: (16, 32) in GroupBox3 is (280, 102) in GroupBox2.
    row("Label11", "parvenor::ClickLabel", "GroupBox3", {16, 32, -1, -1},
        parvenor::recommendationCaption(Site::Home));
    row("Label12", "parvenor::ClickLabel", "GroupBox3", {16, 56, -1, -1},
        parvenor::recommendationCaption(Site::Recommended2));
    row("Label13", "parvenor::ClickLabel", "GroupBox3", {16, 80, -1, -1},
        parvenor::recommendationCaption(Site::Recommended3));
}

void TestLinks::pageControls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    AboutPage page;
    QWidget *widget = page.control(name);
    QVERIFY2(widget, qPrintable(name));
    // Compares the exact class, since a cast to QLabel would also accept a ClickLabel.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->pos(), geometry.topLeft());
        // Stands in for the -1 sizes of the table, as the real size depends on the font.
        QCOMPARE(label->size(), label->sizeHint());
        // Beneath every other kind of control, so its blanks never cover a box.
        const QObjectList siblings = widget->parentWidget()->children();
        // Sibling widgets are painted in the order of this list, so a lower index lies further
        // beneath.
        for (const QObject *sibling : siblings) {
            if (sibling->isWidgetType() && !qobject_cast<const QLabel *>(sibling))
                QVERIFY2(siblings.indexOf(widget) < siblings.indexOf(sibling),
                         qPrintable(sibling->objectName()));
        }
    } else {
        QCOMPARE(qobject_cast<QGroupBox *>(widget)->title(), caption);
        QCOMPARE(widget->geometry(), geometry);
    }
    // Everything on the page fits inside it, and no label reaches under
    // the recommendations box.
    QVERIFY(widget->parentWidget()->rect().contains(widget->geometry()));
    // Only children of GroupBox2 share GroupBox3's coordinates, and GroupBox3 would intersect
    // itself.
    if (parentName == QLatin1String("GroupBox2") && name != QLatin1String("GroupBox3"))
        QVERIFY(!widget->geometry().intersects(page.control(QStringLiteral("GroupBox3"))->geometry()));
}

void TestLinks::linkLabelsLook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<Qt::CursorShape>("cursor");
    QTest::newRow("Label6") << "Label6" << QColor(0, 0, 0x80) << Qt::WhatsThisCursor;
    QTest::newRow("Label11") << "Label11" << QColor(0, 0x80, 0) << Qt::PointingHandCursor;
    QTest::newRow("Label12") << "Label12" << QColor(0, 0x80, 0) << Qt::PointingHandCursor;
    QTest::newRow("Label13") << "Label13" << QColor(0, 0x80, 0) << Qt::PointingHandCursor;
}

void TestLinks::linkLabelsLook()
{
    QFETCH(QString, name);
    QFETCH(QColor, color);
    QFETCH(Qt::CursorShape, cursor);
    AboutPage page;
    auto *label = page.control<parvenor::ClickLabel>(name);
    QVERIFY(label);
    QCOMPARE(label->palette().color(QPalette::WindowText), color);
    QCOMPARE(label->cursor().shape(), cursor);
    // pixelSize() is -1 for a font set in points, so this also requires a size given in pixels.
    QCOMPARE(label->font().pixelSize(), 12);
    QCOMPARE(label->font().families(), parvenor::mappedFamilies(QStringLiteral("宋体")));
    // The plain labels keep the page's colour.
    QCOMPARE(page.control<QLabel>(QStringLiteral("Label9"))->palette().color(QPalette::WindowText),
             page.groupBox2.palette().color(QPalette::WindowText));
}

// The labels report a click; opening the page is the window's business.
void TestLinks::linkLabelsClick()
{
    AboutPage page;
    page.groupBox2.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page.groupBox2));
    for (const char *name : {"Label6", "Label11", "Label12", "Label13"}) {
        auto *label = page.control<parvenor::ClickLabel>(QLatin1String(name));
        // A new spy for each label, connected before the click, so the count of one belongs to
        // this label alone.
        QSignalSpy clicked(label, &parvenor::ClickLabel::clicked);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }
}

void TestLinks::homeLabelShowsTheLinkedAddress()
{
    AboutPage page;
    const QString shown = page.control<QLabel>(QStringLiteral("Label6"))->text();
    // Ties the visible text to the link: if the label showed anything but the address that is
    // opened, the two sides would differ.
    QCOMPARE(parvenor::linkAddress(Site::Home, QStringLiteral("1.0")), shown + "?qq=Parvenor1.0");
}

// The tests create widgets, so they need the application object this macro sets up.
QTEST_MAIN(TestLinks)
#include "tst_links.moc"
