#include "about/links.h"
#include "app/tform1.h"
#include "platform/product.h"

#include "urlcatcher.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTabBar>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

using parvenor::Site;

Q_DECLARE_METATYPE(parvenor::Site)

// The About page, the banner and the links, driven through the real window.
class TestAboutWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickOpensItsAddress_data();
    void clickOpensItsAddress();
    void linksForEveryone_data();
    void linksForEveryone();
    void settingsPageLeavesTheBannerOut();
    void pageSitsInTheWindow();
    void bannerPicture();
    void windowIcon();

private:
    template<typename T = QWidget>
    T *control(const char *name) const { return form->findChild<T *>(QLatin1String(name)); }
    void typeVersion(const QString &text);

    TForm1 *form = nullptr;
};

void TestAboutWindow::init()
{
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestAboutWindow::cleanup()
{
    delete form;
    form = nullptr;
}

// Replaces the version as a user does: select all, delete, then type; what
// the keyboard has no key for arrives from the input method.
void TestAboutWindow::typeVersion(const QString &text)
{
    auto *editVer = control<QLineEdit>("EditVer");
    QVERIFY(editVer);
    editVer->setFocus();
    QTest::keyClick(editVer, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editVer, Qt::Key_Backspace);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(editVer, QString(c));
        } else {
            QInputMethodEvent typed;
            typed.setCommitString(QString(c));
            QCoreApplication::sendEvent(editVer, &typed);
        }
    }
    QCOMPARE(editVer->text(), text);
}

void TestAboutWindow::clickOpensItsAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onAboutPage");
    QTest::addColumn<Site>("site");
    QTest::addColumn<QString>("version");

    struct Place { const char *name; bool onAboutPage; Site site; };
    const Place places[] = {
        {"Image1", false, Site::Home},
        {"Label6", true, Site::Home},
        {"Button2", false, Site::Home},
        {"Label11", true, Site::Home},
        {"Label12", true, Site::Recommended2},
        {"Label13", true, Site::Recommended3},
    };
    const QString versions[] = {QString(), QStringLiteral(""), QStringLiteral("1.0 版")};
    for (const Place &place : places) {
        for (const QString &version : versions) {
            const QString row = QLatin1String(place.name)
                                + (version.isNull() ? QStringLiteral(" default")
                                   : version.isEmpty() ? QStringLiteral(" emptied")
                                                       : QStringLiteral(" blank and Chinese"));
            QTest::newRow(qPrintable(row)) << place.name << place.onAboutPage << place.site << version;
        }
    }
}

// Each of the six places opens its site with "?qq=Parvenor" and the version
// box's current text, as typed; the first status panel keeps the version of
// the start.
void TestAboutWindow::clickOpensItsAddress()
{
    QFETCH(QString, name);
    QFETCH(bool, onAboutPage);
    QFETCH(Site, site);
    QFETCH(QString, version);

    auto *tabs = control<QTabWidget>("PageControl1");
    QString expectedVersion = parvenor::productVersion();
    if (!version.isNull()) {
        tabs->setCurrentIndex(1);
        typeVersion(version);
        expectedVersion = version;
    }
    if (onAboutPage)
        tabs->setCurrentIndex(1);

    UrlCatcher browser;
    QWidget *clicked = form->findChild<QWidget *>(name);
    QVERIFY(clicked);
    QVERIFY(clicked->isVisible());
    QTest::mouseClick(clicked, Qt::LeftButton);

    QCOMPARE(browser.opened.size(), 1);
    QCOMPARE(browser.opened[0].toString(),
             parvenor::baseAddress(site) + QStringLiteral("?qq=Parvenor") + expectedVersion);
    QCOMPARE(control<QLabel>("StatusPanel0")->text(), QStringLiteral("当前版本:") + parvenor::productVersion());
}

void TestAboutWindow::linksForEveryone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Site>("site");
    QTest::addColumn<int>("how"); // a key, or 0: the screen reader's press action
    struct Link { const char *name; Site site; };
    const Link links[] = {
        {"Image1", Site::Home},
        {"Label6", Site::Home},
        {"Label11", Site::Home},
        {"Label12", Site::Recommended2},
        {"Label13", Site::Recommended3},
    };
    const std::pair<const char *, int> ways[] = {
        {"press action", 0}, {"Return", Qt::Key_Return}, {"Space", Qt::Key_Space}, {"Enter", Qt::Key_Enter}};
    for (const Link &link : links) {
        for (const auto &[way, how] : ways)
            QTest::addRow("%s %s", link.name, way) << link.name << link.site << how;
    }
}

// Each link of the About page is a link with a press action for screen
// readers, and is reached by Tab from the version box and opened by Return,
// Enter or Space.
void TestAboutWindow::linksForEveryone()
{
    QFETCH(QString, name);
    QFETCH(Site, site);
    QFETCH(int, how);
    control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto *link = form->findChild<QWidget *>(name);
    QVERIFY(link);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(link);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    UrlCatcher browser;
    if (how == 0) {
        actions->doAction(QAccessibleActionInterface::pressAction());
    } else {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        control<QLineEdit>("EditVer")->setFocus();
        QTRY_VERIFY(control<QLineEdit>("EditVer")->hasFocus());
        for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != link; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), link);
        QVERIFY(browser.opened.isEmpty());
        QTest::keyClick(link, Qt::Key(how));
    }
    QCOMPARE(browser.opened.size(), 1);
    QCOMPARE(browser.opened[0].toString(),
             parvenor::baseAddress(site) + QStringLiteral("?qq=Parvenor") + QStringLiteral("1.0.20100128"));
}

// On the settings page Tab goes round its controls and buttons only: from the
// last button back to the pages' tabs, not to the banner.
void TestAboutWindow::settingsPageLeavesTheBannerOut()
{
    auto *tabs = control<QTabWidget>("PageControl1");
    tabs->setCurrentIndex(1);
    tabs->setCurrentIndex(0);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *button3 = control<QWidget>("Button3");
    button3->setFocus();
    QTRY_VERIFY(button3->hasFocus());
    QTest::keyClick(button3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tabs->findChild<QTabBar *>());
}

// The page is built into the About page's group box, next to the version box
// whose blanks label lies beneath it.
void TestAboutWindow::pageSitsInTheWindow()
{
    auto *groupBox2 = control("GroupBox2");
    for (const char *name : {"Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9",
                             "Label10", "GroupBox3"})
        QCOMPARE(control(name)->parentWidget(), groupBox2);
    auto *label4 = control("Label4");
    auto *editVer = control("EditVer");
    QVERIFY(label4->geometry().intersects(editVer->geometry()));
    const QObjectList stacking = groupBox2->children();
    QVERIFY(stacking.indexOf(label4) < stacking.indexOf(editVer));
    QCOMPARE(control<QLabel>("Label6")->text(), parvenor::baseAddress(Site::Home));
}

// The banner: light blue, with the name in orange-red at the left.
void TestAboutWindow::bannerPicture()
{
    const QImage banner = control<QLabel>("Image1")->pixmap().toImage();
    QCOMPARE(banner.size(), QSize(582, 65));
    const QColor sky = banner.pixelColor(300, 4);
    QVERIFY2(sky.blue() > 200 && sky.blue() > sky.red() && sky.lightness() > 160, qPrintable(sky.name()));
    int orangeRed = 0;
    for (int y = 0; y < banner.height(); ++y) {
        for (int x = 0; x < 291; ++x) {
            const QColor c = banner.pixelColor(x, y);
            orangeRed += c.red() > 200 && c.green() > 30 && c.green() < 120 && c.blue() < 60;
        }
    }
    QVERIFY2(orangeRed > 500, qPrintable(QString::number(orangeRed)));
}

// A 16 x 16 picture with an alpha channel, shown as the window's icon.
void TestAboutWindow::windowIcon()
{
    const QImage icon(QStringLiteral(":/parvenor.png"));
    QCOMPARE(icon.size(), QSize(16, 16));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(icon.depth(), 32);
    QVERIFY(!form->windowIcon().isNull());
    QCOMPARE(form->windowIcon().pixmap(16, 16).toImage().convertToFormat(icon.format()), icon);
}

QTEST_MAIN(TestAboutWindow)
#include "tst_aboutwindow.moc"
