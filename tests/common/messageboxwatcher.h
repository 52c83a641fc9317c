#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <functional>

// Watches for modal message boxes while a test drives the window, records what
// each one shows and closes it with its first button, as a user would.
class MessageBoxWatcher : public QObject
{
public:
    struct Shown
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        bool centredOnScreen;
    };

    MessageBoxWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
        m_timer.start(5);
    }

    QList<Shown> shown;
    // Called with each box while it is up, before it is closed.
    std::function<void(QMessageBox *)> inspect;

    QStringList texts() const
    {
        QStringList result;
        for (const Shown &box : shown)
            result.append(box.text);
        return result;
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text());
        const QRect screen = box->screen()->availableGeometry();
        const bool centred = (box->frameGeometry().center() - screen.center()).manhattanLength() <= 2;
        shown.append({box->windowTitle(), box->text(), box->icon(), buttons, centred});
        if (inspect)
            inspect(box);
        box->buttons().first()->click();
    }

    QTimer m_timer;
};
