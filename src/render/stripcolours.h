#pragma once

#include <QRgb>

#include <vector>

namespace parvenor {

// The colours of one strip of a picture, each with the index of its first
// appearance: at most 256, in a small open-addressing table. The PNG writer
// makes a palette of each strip with it.
class StripColours
{
public:
    // The colour's index; -1 for a 257th colour.
    int indexOf(QRgb colour)
    {
        colour |= 0xff000000u; // never the empty key 0
        for (unsigned slot = (colour * 2654435761u) >> 23;; slot = (slot + 1) & (tableSize - 1)) {
            if (m_keys[slot] == colour)
                return m_index[slot];
            if (m_keys[slot] == 0) {
                if (m_colours.size() == 256)
                    return -1;
                m_keys[slot] = colour;
                m_index[slot] = static_cast<unsigned char>(m_colours.size());
                m_colours.push_back(colour);
                return m_index[slot];
            }
        }
    }
    const std::vector<QRgb> &colours() const { return m_colours; }

private:
    static constexpr unsigned tableSize = 512;
    QRgb m_keys[tableSize] = {};
    unsigned char m_index[tableSize] = {};
    std::vector<QRgb> m_colours;
};

} // namespace parvenor
