#include "app/errorhandler.h"
#include "app/identity.h"
#include "app/tform1.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "styling/richedit.h"

#include <cstdlib>

namespace {

constexpr char childVariable[] = "PARVENOR_WAYLAND_CHILD";
const QSize clientSize(582, 410);

// Asks the process to end, and ends it if it does not.
void endProcess(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished();
}

// A Wayland compositor of the test's own: weston on its headless backend, with
// a runtime folder and socket nobody else uses, ended with the fixture.
class Weston
{
public:
    explicit Weston(const QString &shell)
    {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty() || !m_runtime.isValid())
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket(),
                                 QStringLiteral("--shell=") + shell, QStringLiteral("--width=1000"),
                                 QStringLiteral("--height=700"), QStringLiteral("--no-config"),
                                 QStringLiteral("--idle-time=0")});
        QElapsedTimer waited;
        waited.start();
        while (m_process.state() != QProcess::NotRunning && !QFileInfo::exists(m_runtime.filePath(socket()))
               && waited.elapsed() < 20000)
            m_process.waitForFinished(50);
        m_running = QFileInfo::exists(m_runtime.filePath(socket())) && m_process.state() == QProcess::Running;
    }
    ~Weston() { endProcess(m_process); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty(); }
    bool isRunning() const { return m_running; }
    QByteArray log() { return m_process.readAll(); }

    // For a client of this compositor: Qt's Wayland platform and nothing else.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
#if defined(__SANITIZE_ADDRESS__)
        // Qt loads Mesa's EGL for OpenGL windows, which these are not; Mesa
        // leaks from a library it unloads at exit, where no suppression of the
        // leak check can name it.
        environment.insert(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"), QStringLiteral("none"));
#endif
        return environment;
    }

    // Makes process a client of this compositor, in folder, with variable
    // set to 1.
    void prepareClient(QProcess &process, const QString &folder, const QString &variable) const
    {
        QProcessEnvironment environment = clientEnvironment();
        environment.insert(variable, QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder);
    }

private:
    static QString socket() { return QStringLiteral("parvenor-test"); }

    QTemporaryDir m_runtime;
    QProcess m_process;
    bool m_running = false;
};

// Asks what the title bar's maximise button asks: the other of the window's
// states, through its QWindow.
void pressMaximiseButton(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    handle->setWindowStates(handle->windowStates() ^ Qt::WindowMaximized);
}

} // namespace

// Runs in a child process under the compositor, so that a protocol error ends
// the child and the parent can say so.
class WaylandWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }
    void maximisedAndBack();
    void messageBoxMaximised();
};

void WaylandWindow::maximisedAndBack()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MemoText->setPlainText(QStringLiteral("中文 Wayland"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QVERIFY(QFileInfo(QStringLiteral("temp.bmp")).size() > 0);
    QVERIFY(QFile::remove(QStringLiteral("temp.bmp")));

    pressMaximiseButton(&form);
    // The compositor's size for the maximised window, on a 1000 × 700 screen.
    QTRY_VERIFY2(form.width() > clientSize.width() && form.height() > clientSize.height(),
                 qPrintable(QStringLiteral("%1 × %2").arg(form.width()).arg(form.height())));
    QTest::mouseClick(form.Button1, Qt::LeftButton); // repaints, so the surface is committed again
    QVERIFY(QFileInfo(QStringLiteral("temp.bmp")).size() > 0);
    QTest::qWait(300); // the compositor's answer to that commit

    pressMaximiseButton(&form);
    QTRY_COMPARE(form.size(), clientSize);
    QCOMPARE(form.maximumSize(), clientSize);
    form.update();
    QTest::qWait(300);
    QVERIFY(form.isVisible());
}

void WaylandWindow::messageBoxMaximised()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSize maximised;
    QSize restored;
    bool shown = false;
    QTimer::singleShot(0, &form, [&] {
        QWidget *box = QApplication::activeModalWidget();
        shown = box && QTest::qWaitForWindowExposed(box);
        if (shown) {
            pressMaximiseButton(box);
            if (QTest::qWaitFor([&] { return box->width() > 600; }, 5000))
                maximised = box->size();
            box->update();
            QTest::qWait(300);
            pressMaximiseButton(box);
            if (QTest::qWaitFor([&] { return box->width() < 600; }, 5000))
                restored = box->size();
            box->update();
            QTest::qWait(300);
        }
        if (box)
            box->close();
    });
    parvenor::showErrorBox(&form, QStringLiteral("无法创建文件."));
    QVERIFY(shown);
    QVERIFY2(maximised.width() > 600, qPrintable(QStringLiteral("%1").arg(maximised.width())));
    QVERIFY2(restored.width() < 600, qPrintable(QStringLiteral("%1").arg(restored.width())));
}

// The window under a real Wayland compositor.
class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void windowUnderDesktopShell();
    void programUnderKioskShell();
};

void TestWayland::init()
{
    if (!Weston::installed())
        QSKIP("weston is not installed (Debian package weston)");
}

// Qt draws the title bar itself here; its maximise button on the main window
// and on a message box must leave the program working.
void TestWayland::windowUnderDesktopShell()
{
    Weston weston(QStringLiteral("desktop-shell.so"));
    QVERIFY2(weston.isRunning(), weston.log().constData());
    QTemporaryDir work;
    QProcess child;
    weston.prepareClient(child, work.path(), QString::fromLatin1(childVariable));
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(!output.contains("Protocol error"), output.constData());
    QVERIFY(QFileInfo(work.filePath(QStringLiteral("temp.bmp"))).size() > 0);
}

// The real program: it names itself by its desktop file, and the kiosk shell,
// which makes every window fill the screen as it sees fit, leaves it running.
void TestWayland::programUnderKioskShell()
{
    Weston weston(QStringLiteral("kiosk-shell.so"));
    QVERIFY2(weston.isRunning(), weston.log().constData());
    QTemporaryDir work;
    QProcess program;
    weston.prepareClient(program, work.path(), QStringLiteral("WAYLAND_DEBUG"));
    program.start(QStringLiteral(PARVENOR_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    QByteArray protocol;
    QElapsedTimer waited;
    waited.start();
    // Debian 12's libwayland (1.21) writes an object as xdg_surface@12,
    // Debian 13's (1.23) as xdg_surface#12.
    const QRegularExpression acked(QStringLiteral(R"(-> xdg_surface[@#]\d+\.ack_configure)"));
    while (!QString::fromLatin1(protocol).contains(acked) && waited.elapsed() < 30000
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        protocol += program.readAllStandardError();
    }
    QTest::qWait(1000);
    protocol += program.readAllStandardError();
    const bool running = program.state() == QProcess::Running;
    endProcess(program);
    QVERIFY2(running, protocol.right(4000).constData());
    QVERIFY2(protocol.contains("set_app_id(\"" + parvenor::desktopFileName().toUtf8() + "\")"),
             protocol.right(4000).constData());
    QVERIFY2(QString::fromLatin1(protocol).contains(acked), protocol.right(4000).constData());
    QVERIFY(!protocol.contains("Protocol error"));
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        QApplication app(argc, argv);
        parvenor::setDesktopIdentity();
        WaylandWindow test;
        return QTest::qExec(&test, argc, argv);
    }
    QApplication app(argc, argv);
    TestWayland test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
