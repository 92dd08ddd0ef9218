/*
 * Checks that a scripted handler answers message boxes and file dialogs from queued replies,
 * records what was asked, and gives way to the earlier handler when its scope ends.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

TEST(Dialogs, ScriptAnswersAndRecordsThenRestoresThePreviousHandler)
{
    // Kept as an address, so the check at the end demands the same handler object.
    DialogHandler* before = &Dialogs::handler();
    {
        ScriptedDialogs script;
        script.answer(QMessageBox::Discard);
        script.choose(QStringLiteral("/tmp/a.scn"));

        EXPECT_EQ(Dialogs::question(nullptr, "Lumisto", "Save changes?",
                                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel),
                  QMessageBox::Discard);
        // Nothing queued: the default button, else the lowest one offered.
        EXPECT_EQ(Dialogs::warning(nullptr, "Error", "Bad file"), QMessageBox::Ok);
        EXPECT_EQ(Dialogs::question(nullptr, "Q", "Really?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                  QMessageBox::No);
        EXPECT_EQ(Dialogs::getOpenFileName(nullptr), QStringLiteral("/tmp/a.scn"));
        EXPECT_TRUE(Dialogs::getSaveFileName(nullptr).isEmpty()); // cancelled

        // Question, warning, question: index 1 is the warning. File dialogs are counted apart, the
        // cancelled one included.
        ASSERT_EQ(script.messages().size(), 3);
        EXPECT_EQ(script.messages()[1].kind, DialogHandler::MessageKind::Warning);
        EXPECT_EQ(script.messages()[1].title, QStringLiteral("Error"));
        EXPECT_EQ(script.messages()[1].text, QStringLiteral("Bad file"));
        EXPECT_EQ(script.fileDialogCount(), 2);
    }
    EXPECT_EQ(&Dialogs::handler(), before);
}
