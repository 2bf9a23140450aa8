/*
 * Checks that a slot accepts one extension, that extendForm runs it, and that the slot's
 * destruction ends its effect.
 */
#include "module/FormExtensions.h"

#include "module/UserForms.h"

#include <gtest/gtest.h>

namespace {

TEST(FormExtensionSlot, InstallsOnceAndRemovesWhenDestroyed)
{
    int calls = 0;
    TUserForm form;
    {
        FormExtensionSlot slot;
        EXPECT_TRUE(slot.install([&calls](TUserForm &) { ++calls; }));
        // Adding 100 makes a wrongly accepted second callback show in the count.
        EXPECT_FALSE(slot.install([&calls](TUserForm &) { calls += 100; }));
        extendForm(form);
        EXPECT_EQ(calls, 1);
    }
    extendForm(form);
    EXPECT_EQ(calls, 1);
}

} // namespace
