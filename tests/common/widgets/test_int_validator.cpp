// The whole-number validator puts a bound in place of a text it refuses.
#include "widgets/IntValidator.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace {

TEST(IntValidator, FixupPutsTheNearerBound)
{
    const IntValidator validator(0, 99);
    const struct
    {
        const char* input;
        const char* fixed;
    } cases[] = {
        {"", "0"}, {"abc", "0"}, {"-5", "0"}, {"100", "99"}, {"123456789012", "99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        QString text = QString::fromLatin1(c.input);
        validator.fixup(text);
        EXPECT_EQ(text, QString::fromLatin1(c.fixed));
    }
}

TEST(IntValidator, LineEditTakesTheBoundWhenEditingEnds)
{
    QLineEdit edit;
    edit.setValidator(new IntValidator(0, 99, &edit));
    QTest::keyClicks(&edit, "100");
    EXPECT_EQ(edit.text(), QStringLiteral("10"));
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
}

// What the keyboard gives for a desktop's minus sign and group separator is
// taken: a French "1 000" typed with any space is a thousand, never the bottom.
TEST(IntValidator, TakesTheKeyboardsMinusAndSpaces)
{
    const QLocale previous;
    const struct
    {
        const char* locale;
        const char* typed;
        QValidator::State state;
        const char* fixed; // after editing ends on it; nullptr: taken as typed
    } cases[] = {
        {"fr_FR", "1 000", QValidator::Acceptable, nullptr},
        {"fr_FR", "1\u00a0000", QValidator::Acceptable, nullptr},
        {"fr_FR", "1\u202f000", QValidator::Acceptable, nullptr},
        {"fr_FR", "9 000", QValidator::Intermediate, "5000"},
        {"sv_SE", "-20", QValidator::Acceptable, nullptr},
        {"sv_SE", "\u221220", QValidator::Acceptable, nullptr},
        {"sv_SE", "2 000", QValidator::Acceptable, nullptr},
        {"sv_SE", "-", QValidator::Intermediate, "-100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.typed);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const IntValidator validator(-100, 5000);
        QString text = QString::fromUtf8(c.typed);
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.state);
        if (c.fixed) {
            validator.fixup(text);
            EXPECT_EQ(text, QString::fromLatin1(c.fixed));
        }
    }
    QLocale::setDefault(previous);
}

} // namespace
