#include "widgets/wholeentries.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QScreen>

#include <algorithm>

namespace parvenor {

namespace {

// Widens the list each time it drops down: by then the box has placed it and
// its frame and scroll bar are known, and it is not yet on the screen.
class WholeEntries : public QObject
{
public:
    explicit WholeEntries(QComboBox *box)
        : QObject(box)
        , m_box(box)
    {
        m_box->view()->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == m_box->view()->window())
            widen();
        return false;
    }

private:
    void widen()
    {
        QAbstractItemView *view = m_box->view();
        QWidget *popup = view->window();
        const QRect screen = popup->screen()->availableGeometry();
        const int around = popup->width() - view->viewport()->width();
        const int width = std::min(view->sizeHintForColumn(0) + around, screen.width());
        if (width <= popup->width())
            return;
        const int left = std::max(std::min(popup->x(), screen.x() + screen.width() - width), screen.x());
        popup->setGeometry(left, popup->y(), width, popup->height());
    }

    QComboBox *m_box;
};

} // namespace

void showEntriesWhole(QComboBox *box)
{
    box->view()->setTextElideMode(Qt::ElideRight);
    new WholeEntries(box);
}

} // namespace parvenor
