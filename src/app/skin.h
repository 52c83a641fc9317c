#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace parvenor {

// Paints every window of the application in the skin stored with the program.
// A control whose "tag" property is DisableTag stays unskinned. When the skin
// cannot be read, the standard look stays.
//
// The skin is a style sheet whose rules all ask for the property
// skinned="true". SkinData gives that property to each widget as it is
// polished, windows and popups created later included; a control tagged
// DisableTag, and the parts Qt builds inside it, get skinned="false" and so
// match no rule.
class SkinData : public QObject
{
    Q_OBJECT
public:
    static constexpr int DisableTag = 99;

    explicit SkinData(QObject *parent = nullptr);
    // A skin read from another style-sheet file than the one stored with the program.
    explicit SkinData(const QString &sheetFile, QObject *parent = nullptr);
    ~SkinData() override;

    bool isActive() const;
    void setActive(bool active);

    // The skin as read; empty when it could not be read.
    QString styleSheet() const { return m_sheet; }

    // Whether the skin paints this widget while it is active.
    static bool wantsSkin(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void remove();

    const QString m_sheet;
    bool m_active = false;
    bool m_applied = false;
    bool m_savedPropagation = false;
};

} // namespace parvenor
