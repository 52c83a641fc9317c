#include "widgets/oneline.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace parvenor {

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\v': case u'\f': case u'\r': case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// A box with one line holds no break, so any break came with the text just
// inserted, which ends at the cursor: from its first break to the cursor goes.
class FirstLineOnly : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        const auto found = std::find_if(input.cbegin(), input.cend(), isLineBreak);
        if (found == input.cend())
            return Acceptable;
        const int lineBreak = int(found - input.cbegin());
        if (pos > lineBreak) {
            input.remove(lineBreak, pos - lineBreak);
            pos = lineBreak;
        } else {
            input.truncate(lineBreak);
        }
        return Acceptable;
    }
};

} // namespace

void keepToOneLine(QLineEdit *edit)
{
    edit->setValidator(new FirstLineOnly(edit));
}

} // namespace parvenor
