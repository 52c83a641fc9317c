#pragma once

#include <QObject>
#include <QString>

#include <sys/stat.h>

class QLabel;
class QPoint;

namespace parvenor {

// Makes a status-bar panel the way to the picture a click has just made: its
// tooltip is the picture's full path, a left click opens it in the desktop's
// viewer, and its context menu opens it, shows it in its folder, or copies
// the picture or its path. It acts only while the file is still the one the
// click wrote: once a later click (or anyone else) has deleted or replaced
// it, the panel forgets it and does nothing, as before the first picture.
class PicturePanel : public QObject
{
    Q_OBJECT
public:
    explicit PicturePanel(QLabel *panel); // becomes the panel's child

    // The file just written, relative to the working folder.
    void setPicture(const QString &fileName);
    // The picture's full path while the file is still the one written, else
    // empty.
    QString currentPicture();

    void openPicture();
    void showInFolder();
    void copyPicture();
    void copyPath();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forget();
    void showMenu(const QPoint &globalPosition);
    void open(const QString &path);

    QLabel *m_panel;
    QString m_path;
    struct stat m_written = {};
};

} // namespace parvenor
