#include "widgets/fixedwindow.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace parvenor {

namespace {

constexpr Qt::WindowStates takesTheServersSize = Qt::WindowMaximized | Qt::WindowFullScreen;

// The window's minimum size is its fixed size throughout: only the maximum is
// lifted while the window is maximised or full screen.
class FixedWindowGuard : public QObject
{
public:
    explicit FixedWindowGuard(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show && !m_watching)
            watchStates();
        else if (event->type() == QEvent::Resize && m_lifted && isNormal())
            restoreFixedSize();
        // A message box fixes its size anew to its contents on every layout
        // request, which a maximised window must not do.
        else if (event->type() == QEvent::LayoutRequest && m_lifted && !isNormal())
            return true;
        return false;
    }

private:
    bool isNormal() const
    {
        const QWindow *handle = m_window->windowHandle();
        return handle && !(handle->windowStates() & takesTheServersSize);
    }

    void watchStates()
    {
        QWindow *handle = m_window->windowHandle();
        if (!handle)
            return;
        m_watching = true;
        connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
            if ((state & takesTheServersSize) && !m_lifted) {
                m_lifted = true;
                m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            }
        });
    }

    void restoreFixedSize()
    {
        m_lifted = false;
        m_window->setFixedSize(m_window->minimumSize());
    }

    QWidget *m_window;
    bool m_watching = false;
    bool m_lifted = false;
};

} // namespace

void keepFixedWindowAliveWhenMaximised(QWidget *window)
{
    new FixedWindowGuard(window);
}

} // namespace parvenor
