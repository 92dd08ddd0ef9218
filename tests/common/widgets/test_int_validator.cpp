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

} // namespace
