#pragma once

#include "about/aboutpage.h"
#include "app/clickplan.h"
#include "platform/messages.h"

#include <QWidget>

#include <memory>
#include <variant>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace parvenor {
class ClickLabel;
class ColorBox;
class DrawingThreads;
class DrawingWarmUp;
class PicturePanel;
class RichEdit;
class SkinData;
}

// The main window. It owns every control for the program's whole life; the
// controls hold all state, and each handler is named after its control and
// event.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Banner, pages and buttons.
    parvenor::ClickLabel *Image1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    parvenor::SkinData *SkinData1 = nullptr;

    // The settings page.
    parvenor::RichEdit *MemoText = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button5 = nullptr;
    QPushButton *Button6 = nullptr;
    QPushButton *Button7 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *ComboBoxFont = nullptr;
    QComboBox *EditFontSize = nullptr;
    QLineEdit *EditBianJu = nullptr;
    QLineEdit *EdithangJu = nullptr;
    parvenor::ColorBox *ColorBoxFontcolor = nullptr;
    QComboBox *ComboBoxOutPicType = nullptr;

    // The About page.
    QLineEdit *EditVer = nullptr;

    int ppi() const { return m_ppi; }
    // Whether the drawing threads are still to be made ready for the text and
    // font as they are now.
    bool warmingUp() const;

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void ComboBoxFontChange();
    void EditFontSizeChange();
    void ColorBoxFontcolorChange();
    void Image1Click();
    void Label6Click();
    void Label11Click();
    void Label12Click();
    void Label13Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void createWindowControls();
    void createSettingsPage();
    void createAboutPage();
    void setTabOrder();
    void nameForScreenReaders();
    void connectHandlers();
    void connectKeys();
    void centreOnScreen();
    void MemoTextInsertionRefused(parvenor::Message why);
    parvenor::ClickSettings clickSettings();
    void connectWarmUp();
    void scheduleWarmUp();
    void postponeWarmUp();
    void stopWarmUp();
    void startWarmUp();
    void warmUpStep();

    const int m_ppi;
    bool m_placed = false;
    parvenor::AboutLinks m_aboutLinks;
    // Status-bar panel 1's way to the picture just made.
    parvenor::PicturePanel *m_picturePanel = nullptr;
    // Draw large pictures; started with the first click that needs them.
    std::unique_ptr<parvenor::DrawingThreads> m_drawingThreads;
    // The drawing threads made ready while the window is idle: once nothing
    // has changed and no key or button has been pressed for a moment, in
    // short steps on the window's thread, between which every event is
    // handled; a change starts it over, a click or a key stops it.
    QTimer *m_warmUpIdle = nullptr;
    QTimer *m_warmUpSteps = nullptr;
    std::unique_ptr<parvenor::DrawingWarmUp> m_warmUp;
};
