#include "app/tform1.h"

#include "common/messageboxwatcher.h"
#include "common/workingfolder.h"

#include <QClipboard>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

namespace {

// Stands in for the desktop's viewer and file manager while it lives: every
// file address the program opens is kept here.
class FileUrlCatcher : public QObject
{
    Q_OBJECT
public:
    FileUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// A file manager on the session bus that shows files selected in their
// folders, as the freedesktop.org interface has it; it keeps what it is asked
// to show.
class FileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

} // namespace

// Status-bar panel 1 as the way to the picture just made, through the real
// window. Run under a session bus of its own (dbus-run-session), so that no
// file manager of the desktop is ever asked.
class TestPicturePanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingBeforeAPicture();
    void pictureLooksClickable_data();
    void pictureLooksClickable();
    void leftClickOpensThePicture();
    void menuOffersFourActions();
    void openFromTheMenu();
    void folderOpensWithoutAFileManager();
    void fileManagerShowsThePicture();
    void copyPicture_data();
    void copyPicture();
    void copyPath();
    void goneOrReplacedPictureIsForgotten_data();
    void goneOrReplacedPictureIsForgotten();

private:
    QLabel *panel() const { return form->StatusPanel1; }
    QString picturePath(const QString &name = QStringLiteral("temp.bmp")) const
    {
        return QDir(folder->path()).absoluteFilePath(name);
    }
    void makePicture(const QString &type = QStringLiteral("bmp"));
    // Right-clicks the panel and returns the menu's entries; `entry` is then
    // chosen with the mouse, or the menu closed when it is empty.
    QStringList rightClick(const QString &entry = QString());

    TForm1 *form = nullptr;
    TemporaryWorkingFolder *folder = nullptr;
    MessageBoxWatcher *boxes = nullptr;
    FileUrlCatcher *catcher = nullptr;
};

void TestPicturePanel::init()
{
    folder = new TemporaryWorkingFolder;
    QVERIFY(folder->isCurrent());
    form = new TForm1;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    boxes = new MessageBoxWatcher;
    catcher = new FileUrlCatcher;
    QGuiApplication::clipboard()->clear();
}

void TestPicturePanel::cleanup()
{
    delete catcher;
    delete boxes;
    delete form;
    delete folder;
}

void TestPicturePanel::makePicture(const QString &type)
{
    form->ComboBoxOutPicType->setEditText(type);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QVERIFY(boxes->shown.isEmpty());
    QVERIFY(QFile::exists(picturePath("temp." + type)));
}

QStringList TestPicturePanel::rightClick(const QString &entry)
{
    QStringList entries;
    QTimer::singleShot(0, this, [&entries, &entry] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            entries.append(action->text());
        for (QAction *action : menu->actions())
            if (action->text() == entry) {
                // The pointer moves along the entry as a hand moves it: Qt
                // 6.8's menu follows it only once it has moved a little
                // since the menu opened, and a click triggers only the entry
                // it follows.
                const QRect place = menu->actionGeometry(action);
                for (int step = 8; step >= 0; --step)
                    QTest::mouseMove(menu, place.center() - QPoint(step * place.width() / 20, 0));
                QTest::mouseClick(menu, Qt::LeftButton, {}, place.center());
                return;
            }
        menu->close();
    });
    // The context-menu event the window system sends for a right click.
    const QPoint at = panel()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, panel()->mapToGlobal(at));
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(panel(), &event);
    QCoreApplication::processEvents();
    return entries;
}

void TestPicturePanel::nothingBeforeAPicture()
{
    QVERIFY(panel()->text().isEmpty());
    QVERIFY(panel()->toolTip().isEmpty());
    QVERIFY(!panel()->testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(panel(), Qt::LeftButton, {}, panel()->rect().center());
    QVERIFY(rightClick().isEmpty());
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(catcher->opened.isEmpty());
}

void TestPicturePanel::pictureLooksClickable_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("jpg") << "jpg";
    QTest::newRow("another type") << "png";
}

void TestPicturePanel::pictureLooksClickable()
{
    QFETCH(QString, type);
    makePicture(type);
    QCOMPARE(panel()->text(), QStringLiteral("图片生成完毕..."));
    QCOMPARE(panel()->toolTip(), QDir::toNativeSeparators(picturePath("temp." + type)));
    QVERIFY(panel()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(panel()->cursor().shape(), Qt::PointingHandCursor);
}

void TestPicturePanel::leftClickOpensThePicture()
{
    makePicture();
    QTest::mouseClick(panel(), Qt::LeftButton, {}, panel()->rect().center());
    QCOMPARE(catcher->opened, QList<QUrl>{QUrl::fromLocalFile(picturePath())});
    // A later picture of another type is the one opened then.
    makePicture("jpg");
    QTest::mouseClick(panel(), Qt::LeftButton, {}, panel()->rect().center());
    QCOMPARE(catcher->opened.last(), QUrl::fromLocalFile(picturePath("temp.jpg")));
}

void TestPicturePanel::menuOffersFourActions()
{
    makePicture();
    QCOMPARE(rightClick(), (QStringList{"打开图片", "打开所在文件夹", "复制图片", "复制路径"}));
    QVERIFY(catcher->opened.isEmpty());
}

void TestPicturePanel::openFromTheMenu()
{
    makePicture();
    rightClick(QStringLiteral("打开图片"));
    QCOMPARE(catcher->opened, QList<QUrl>{QUrl::fromLocalFile(picturePath())});
}

void TestPicturePanel::folderOpensWithoutAFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")))
        QSKIP("a file manager runs on this session bus; run the test under dbus-run-session");
    makePicture();
    rightClick(QStringLiteral("打开所在文件夹"));
    QTRY_COMPARE(catcher->opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder->path()).absolutePath())});
}

void TestPicturePanel::fileManagerShowsThePicture()
{
    QDBusConnection own = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file manager"));
    if (!own.isConnected())
        QSKIP("no session bus; run the test under dbus-run-session");
    FileManager manager;
    QVERIFY(own.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(own.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    makePicture();
    rightClick(QStringLiteral("打开所在文件夹"));
    QTRY_COMPARE(manager.shown, QList<QStringList>{{QUrl::fromLocalFile(picturePath()).toString()}});
    QVERIFY(catcher->opened.isEmpty());
    own.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("file manager"));
}

void TestPicturePanel::copyPicture_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("bmp") << "bmp";
    QTest::newRow("jpg") << "jpg";
}

// Image data for browsers and chat programs (image/png and the other image
// types on the desktop's clipboard), beside the file's address for file
// managers.
void TestPicturePanel::copyPicture()
{
    QFETCH(QString, type);
    makePicture(type);
    const QString path = picturePath("temp." + type);
    rightClick(QStringLiteral("复制图片"));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QVERIFY(copied->hasImage());
    const QImage image = qvariant_cast<QImage>(copied->imageData());
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), QImage(path).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(copied->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(path).toEncoded());
    QVERIFY(catcher->opened.isEmpty());
}

void TestPicturePanel::copyPath()
{
    makePicture();
    rightClick(QStringLiteral("复制路径"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(picturePath()));
    QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
}

// A later click that deleted the picture and then failed, or another program
// that replaced the file: the panel offers nothing for a file that is no
// longer the click's picture.
void TestPicturePanel::goneOrReplacedPictureIsForgotten_data()
{
    QTest::addColumn<bool>("failedClick"); // else the file is written anew
    QTest::newRow("deleted by a failed click") << true;
    QTest::newRow("replaced") << false;
}

void TestPicturePanel::goneOrReplacedPictureIsForgotten()
{
    QFETCH(bool, failedClick);
    makePicture();
    if (failedClick) {
        form->ComboBoxFont->setEditText(QString());
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QCOMPARE(boxes->texts(), QStringList{"字体类型不能为空."});
        QVERIFY(!QFile::exists(picturePath()));
    } else {
        QFile file(picturePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("another program's file");
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(panel(), Qt::LeftButton, {}, panel()->rect().center());
    QVERIFY(catcher->opened.isEmpty());
    QVERIFY(rightClick().isEmpty());
    QVERIFY(panel()->toolTip().isEmpty());
    QVERIFY(!panel()->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // The status text is the click's own business and stays.
    QCOMPARE(panel()->text(), QStringLiteral("图片生成完毕..."));
}

QTEST_MAIN(TestPicturePanel)
#include "tst_picturepanel.moc"
