#include "click.h"

#include "system.h"

#include "app/tform1.h"
#include "styling/colorbox.h"
#include "styling/richedit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <malloc.h>

namespace bench {

namespace {

const QString finished = QStringLiteral("图片生成完毕...");

// Closes any modal box that comes up during the click, keeping its text: a
// box means the case failed, and left open it would hold the benchmark.
class ModalWatch : public QObject
{
public:
    ModalWatch()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            auto *box = qobject_cast<QMessageBox *>(modal);
            texts.append(box ? box->text() : modal->windowTitle());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_timer.start(20);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace

WindowDriver::WindowDriver(TForm1 *form)
    : m_form(form)
{
}

QStringList WindowDriver::load(const Case &c)
{
    m_form->MemoText->setPlainText(c.text ? c.text() : QStringLiteral("中国人民万岁\n"));
    m_form->MemoText->setFontStyle(c.style);
    if (c.colorIndex >= 0)
        m_form->ColorBoxFontcolor->setCurrentIndex(c.colorIndex);
    // Texts set by the program, as the window's creation sets them: they fire
    // no handler, so the editor keeps its start-up font as a user's would
    // until the size box is changed.
    m_form->EditFontSize->setEditText(c.fontSize);
    m_form->EditBianJu->setText(c.margin);
    m_form->EdithangJu->setText(c.spacing);
    m_form->ComboBoxOutPicType->setEditText(c.type);
    QApplication::processEvents();
    m_form->MemoText->document()->documentLayout()->documentSize();
    QApplication::processEvents();
    return m_form->MemoText->lines();
}

void WindowDriver::setOutputType(const QString &type)
{
    m_form->ComboBoxOutPicType->setEditText(type);
}

ClickRun WindowDriver::click()
{
    ClickRun run;
    run.fileName = QStringLiteral("temp.") + m_form->ComboBoxOutPicType->currentText();
    QFile::remove(QStringLiteral("temp.bmp"));
    QFile::remove(QStringLiteral("temp.jpg"));
    QFile::remove(run.fileName);
    m_form->StatusPanel1->clear();
    ModalWatch watch;
    settleDisk();
    // Memory the earlier cases freed goes back to the system first, so that
    // what is resident now is the window's own.
    malloc_trim(0);

    resetPeakResident();
    run.residentBefore = residentBytes();
    QElapsedTimer timer;
    timer.start();
    m_form->Button1->click();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakOverStart = peakResidentBytes() - run.residentBefore;
    QApplication::processEvents(); // whatever the click left to the event loop
    run.residentAfter = residentBytes();

    if (!watch.texts.isEmpty())
        run.failure = QStringLiteral("message box: ") + watch.texts.join(QStringLiteral(" | "));
    else if (m_form->StatusPanel1->text() != finished)
        run.failure = QStringLiteral("the status bar does not report a finished picture");
    else if ((run.fileBytes = QFile(run.fileName).size()) > 0)
        run.picture = QImageReader(run.fileName).size();
    return run;
}

} // namespace bench
