#pragma once

#include <QObject>

namespace parvenor {

// Paints every window of the application in the skin stored with the program.
// A control whose "tag" property is DisableTag stays unskinned. When the skin
// cannot be read, the standard look stays.
class SkinData : public QObject
{
    Q_OBJECT
public:
    static constexpr int DisableTag = 99;

    explicit SkinData(QObject *parent = nullptr);

    bool isActive() const;
    void setActive(bool active);
};

} // namespace parvenor
